#pragma once
#include <string>

#include "printer/fax_job_options.h"

namespace printer {

// The one place where a fax server's job gets its cover page: with `cover` (the job's
// fax-cover=true), a page naming the sender (`user`), the recipients, the subject and the
// message is put before the pages of the fax at `faxPath` (a G4 fax TIFF, changed in place).
// Returns "" when the fax is ready to send, else why it is not (the job then fails for good).
// `notice` receives what the job's state message should add (e.g. that no cover was made).
std::string AddCoverPage(bool cover, const FaxJobOptions& options, const std::string& user,
                         const std::string& faxPath, std::string& notice);

}  // namespace printer
