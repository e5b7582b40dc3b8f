#pragma once
#include <ctime>
#include <string>

#include "intake/job_folder.h"

namespace intake {

// Copies the PostScript or PDF file `source` into the job folder under a fresh name of the
// printer's kind ("jobcopy-<time>-<six letters>.ps" or ".pdf", by the file's first bytes), so
// the listener may convert and delete the copy while `source` stays as it is. `source` is
// opened without following a link and must be a regular file that begins like PostScript or
// PDF. Returns the copy's name in the folder, or "" with the reason in `problem`.
std::string CopyIntoJobFolder(const JobFolder& folder, const std::string& source, std::time_t now,
                              std::string& problem);

}  // namespace intake
