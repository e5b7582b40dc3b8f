#pragma once
#include <functional>
#include <string>

namespace files {

// Writes a file through a temporary name in the same folder and renames it over `path` only
// once `write` has succeeded and the data is on the disk, so a failure or a crash never leaves
// a half-written file under the name (nor removes an existing one). `write` is given the
// temporary name, which exists and is empty, and says why it failed in `why`. The new file gets
// the usual permissions (0666 less the umask). False with the reason in `why` on any failure,
// the temporary file removed.
bool WriteByReplacing(
    const std::string& path,
    const std::function<bool(const std::string& temporary, std::string* why)>& write,
    std::string* why);

}  // namespace files
