#pragma once
#include <ctime>
#include <string>

#include "printer/backend_status.h"
#include "printer/spool_folder.h"

namespace printer {

// Copies the job's document from `input` into a new file of `folder`, as the user whose rights
// the process has: first under a hidden temporary name (created O_EXCL | O_NOFOLLOW, mode
// 0600), then, once every byte is on disk, renamed to JobFileName(...) without replacing
// anything, so the editor never sees half a job. A job of zero bytes or one that is neither
// PostScript nor PDF leaves no file and cancels the job. On success `path` is the new file.
Outcome WriteJobFile(SpoolFolder& folder, int input, const std::string& jobId, std::time_t when,
                     std::string& path);

// From now on SIGTERM (CUPS cancelling the job) removes a temporary job file before the
// process ends.
void RemovePartialJobOnTerm();

}  // namespace printer
