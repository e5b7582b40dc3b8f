#pragma once
#include <string>
#include <vector>

namespace intake {

// Whether `name` is a job file as the fax printer names it in the spool folder
// ("job<id>-<time>[-n].ps" or ".pdf": letters, digits and "-" before one extension), and not a
// file the conversion leaves beside a job (J.tif, J.pdf, J.tiff) or a job still being written.
bool IsWaitingJobName(const std::string& name);

// The job files waiting in `folder`, oldest first (by modification time, then by name), as
// absolute paths. Only regular files of the folder itself are listed; the folder must be a
// real folder (not a symbolic link) owned by this user, else nothing is listed.
std::vector<std::string> WaitingJobs(const std::string& folder);

}  // namespace intake
