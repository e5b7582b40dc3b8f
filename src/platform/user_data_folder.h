#pragma once
#include <string>

namespace platform {

// The user's own data folder for this program: $XDG_DATA_HOME/varnel when XDG_DATA_HOME is an
// absolute path, else $HOME/.local/share/varnel, else the home folder of the user's password
// entry + "/.local/share/varnel". Without a trailing slash; not created. "" when no home is known.
std::string UserDataFolder();

// The folder the fax printer leaves print jobs in: UserDataFolder() + "/jobs".
std::string JobSpoolFolder();

// Creates `folder` (and missing parents) and makes sure the folder itself is a real directory
// (not a symbolic link) owned by this user with mode 0700, tightening the mode when it is
// looser. On failure returns false with the reason in `error` (the program's own words).
bool EnsurePrivateFolder(const std::string& folder, std::string& error);

}  // namespace platform
