/*
 * Opens the job folder, checks that it belongs to this user and is closed to others, and tells
 * whether a path names something directly inside it. Open must succeed first: it records the
 * device and inode that NameOf compares against, and the descriptor stays open until the object is
 * destroyed.
 */
#include "intake/job_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/user_data_folder.h"

namespace intake {

JobFolder::~JobFolder() {
  if (fd_ >= 0) close(fd_);
}

bool JobFolder::Open(std::string& problem) {
  path_ = platform::JobSpoolFolder();
  if (path_.empty()) {
    problem = "没有任务文件夹（用户的主文件夹未知）";
    return false;
  }
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    if (error == ENOENT) {
      problem = "任务文件夹 " + path_ + " 不存在";
    } else if (error == ELOOP || error == ENOTDIR) {
      problem = "任务文件夹 " + path_ + " 是符号链接或不是文件夹";
    } else {
      problem = "无法打开任务文件夹 " + path_ + "：" + std::strerror(error);
    }
    return false;
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    problem = "无法读取任务文件夹 " + path_ + "：" + std::strerror(errno);
    return false;
  }
  if (st.st_uid != geteuid()) {
    problem = "任务文件夹 " + path_ + " 不属于当前用户";
    return false;
  }
  // 077 selects the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
  // refused.
  if ((st.st_mode & 077) != 0) {
    problem = "任务文件夹 " + path_ + " 不是私有的（其他用户也能访问，权限应为 0700）";
    return false;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

std::string JobFolder::NameOf(const std::string& path) const {
  if (fd_ < 0 || path.empty() || path[0] != '/') return "";
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "";
  // "/home/u/jobs/a.ps" splits at 12 into "/home/u/jobs" and "a.ps"; "/a.ps" has its slash at 0,
  // where the folder would otherwise come out empty.
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return st.st_dev == device_ && st.st_ino == inode_ ? name : "";
}

}  // namespace intake
