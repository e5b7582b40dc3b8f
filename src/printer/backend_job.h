#pragma once
#include "platform/unique_fd.h"
#include "printer/backend_arguments.h"

namespace printer {

// Prints one job: reads its document (the file argument, else stdin), and in a child process
// that has taken on the job user's rights writes it into the user's spool folder and announces
// it to the editor. Reports on stderr and returns the backend's exit status.
int RunJob(const BackendCall& call);

// The document: the file argument, opened with the rights the backend was started with (CUPS's
// own spool file is not the job user's to read), or stdin.
Outcome OpenInput(const std::string& file, platform::UniqueFd& input);

}  // namespace printer
