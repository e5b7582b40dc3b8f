/*
 * Keeps submissions of different processes apart with an exclusive flock on one file in the user
 * data folder. SubmissionLock opens the file and blocks until it has the lock, then holds it as
 * long as its descriptor is open; on failure the descriptor is -1 and the reason is kept.
 * SubmissionLockBusy only probes the file.
 */
#include "sending/submission_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/user_data_folder.h"
#include "sending/submit_fax.h"

namespace sending {
namespace {

int OpenLockFile(std::string& error) {
  const std::string folder = platform::UserDataFolder();
  if (!platform::EnsurePrivateFolder(folder, error)) return -1;
  const std::string path = SubmissionLockPath();
  // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and with it the
  // lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) error = "无法打开 " + path + "：" + std::strerror(errno);
  return fd;
}

}  // namespace

std::string SubmissionLockPath() {
  const std::string folder = platform::UserDataFolder();
  return folder.empty() ? "" : folder + "/submit.lock";
}

SubmissionLock::SubmissionLock() {
  fd_ = OpenLockFile(error_);
  if (fd_ < 0) return;
  // flock belongs to this open file: it ends with the process however the process ends.
  while (::flock(fd_, LOCK_EX) != 0) {
    // A signal only interrupted the wait, so it starts again.
    if (errno == EINTR) continue;
    error_ = std::string("无法锁定 ") + SubmissionLockPath() + "：" + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

SubmissionLock::~SubmissionLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool SubmissionLockBusy() {
  const std::string path = SubmissionLockPath();
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // no lock file: nobody has mailed yet
  // A separate open conflicts even with this process's own lock. If the probe gets the lock, the
  // close below gives it back.
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

}  // namespace sending
