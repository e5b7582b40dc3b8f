#pragma once
#include "printer/backend_arguments.h"

namespace printer {

// Prints one job: reads its document (the file argument, else stdin), and in a child process
// that has taken on the job user's rights writes it into the user's spool folder and announces
// it to the editor. Reports on stderr and returns the backend's exit status.
int RunJob(const BackendCall& call);

}  // namespace printer
