#pragma once
#include <sys/types.h>

#include <string>

namespace intake {

// The files of one job J: J itself, then what each converter step leaves beside it.
struct JobFiles {
  std::string job;   // J, PostScript or PDF, written by the printer's port monitor
  std::string tif;   // J.tif: 816 x 784 dpi Group 3 TIFF
  std::string pdf;   // J.pdf
  std::string tiff;  // J.tiff: 204 x 196 dpi Group 3 TIFF, the fax that is sent
};
JobFiles NamesFor(const std::string& job);

// Which file a check looked at, so it is that file that is deleted later and not one put in
// its place meanwhile.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

struct JobFileCheck {
  bool accepted = false;
  std::string reason;  // why not, for the user (Chinese)
  FileIdentity identity;
};

// Whether the notification's path may be converted and later deleted: an absolute path to a
// regular file (a symbolic link is refused, not followed) owned by the user running the
// program, whose first bytes are "%!" (PostScript) or "%PDF". The names the steps will write
// (J.tif, J.pdf, J.tiff) must be free or regular files, never symbolic links, so no converter
// writes through a link into another file.
JobFileCheck CheckJobFile(const std::string& path);

// The job `name` (a plain file name, no "/") of the folder open as `folderFd`, checked through
// that descriptor: opened without following a link, a regular file owned by the user running
// the program, whose first bytes are "%!" or "%PDF"; the fax's name there (name + ".tiff") is
// free or a regular file. No other name is looked at: the converters work elsewhere.
JobFileCheck CheckJobAt(int folderFd, const std::string& name);

// Whether `path` is still the regular file `identity` names (not a link put in its place). A
// relative path is taken inside `folderFd` when one is given.
bool IsSameFile(const std::string& path, const FileIdentity& identity, int folderFd = -1);

// The identity of the regular file at `path` (not following a link); false when there is none.
// A relative path is taken inside `folderFd` when one is given.
bool IdentifyRegularFile(const std::string& path, FileIdentity& identity, int folderFd = -1);

}  // namespace intake
