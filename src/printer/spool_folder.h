#pragma once
#include <string>

#include "platform/unique_fd.h"
#include "printer/backend_status.h"

namespace printer {

using platform::UniqueFd;

// The job user's spool folder, where the editor finds print jobs: home/.local/share/varnel/jobs.
// (CUPS does not pass the user's XDG_DATA_HOME, so the default place is the one used.)
struct SpoolFolder {
  std::string path;
  UniqueFd fd;  // the folder itself, opened without following any link
};

// Opens the spool folder under `home`, creating each missing folder below the home with mode
// 0700 and leaving existing ones as they are, except that the jobs folder is made 0700. Runs
// with the user's rights. Every component below the home is opened with O_NOFOLLOW, so a
// symbolic link anywhere on the way is refused, never followed; the varnel and jobs folders
// must belong to the user. The home itself must exist: it is never created.
Outcome OpenSpoolFolder(const std::string& home, SpoolFolder& folder);

}  // namespace printer
