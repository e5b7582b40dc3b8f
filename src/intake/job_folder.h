#pragma once
#include <sys/types.h>

#include <string>

namespace intake {

// The user's private job folder, platform::JobSpoolFolder(): where the fax printer writes print
// jobs, and the only place the listener takes a job from. Any local user can send a datagram
// to a loopback port, so a path anywhere else may name somebody's file and is never touched.
class JobFolder {
 public:
  JobFolder() = default;
  ~JobFolder();
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;

  // Opens platform::JobSpoolFolder() without following a link and checks it through the
  // descriptor: a folder of this user that nobody else may enter (no rights for group or
  // others). False with the reason for the user otherwise. Every later look at a job goes
  // through Fd(), so no link on the way is ever followed.
  bool Open(std::string& problem);

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // The file name of `path` when the file it names lies directly in this folder: its folder
  // part is this very folder, compared by device and inode, so another spelling of the home
  // folder still matches. "" for any other path. Only looks the folder part up.
  std::string NameOf(const std::string& path) const;

 private:
  int fd_ = -1;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace intake
