/*
 * Decides whether a job file may be converted, and records the device and inode of an accepted one
 * so that later code can tell it from a replacement. CheckJobFile takes an absolute path,
 * CheckJobAt a name inside an open folder; both test file type, owner, first bytes and output
 * names, and refuse at the first problem found. IsSameFile later compares a path with the recorded
 * identity.
 */
#include "intake/job_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_error_text.h"

namespace intake {
namespace {

JobFileCheck Refused(const std::string& reason) {
  JobFileCheck check;
  check.reason = reason;
  return check;
}

bool StartsLikeADocument(int fd) {
  char head[4] = {};
  ssize_t n = 0;
  do {
    // A read error leaves n negative and a short file leaves it small, so the length tests below
    // fail instead of matching on bytes that were not read.
    n = pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  if (n >= 2 && head[0] == '%' && head[1] == '!') return true;
  return n >= 4 && std::memcmp(head, "%PDF", 4) == 0;
}

int At(int folderFd) { return folderFd >= 0 ? folderFd : AT_FDCWD; }

// A name a converter step will write: free, or a regular file it may replace.
std::string OutputProblem(const std::string& path, int folderFd = -1) {
  struct stat st {};
  if (fstatat(At(folderFd), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // ENOENT means the name is free; after another error nothing is known about it, so that counts
    // as a problem too.
    return errno == ENOENT ? "" : path + "：" + platform::FileErrorText(errno);
  }
  if (S_ISLNK(st.st_mode)) return path + "：已存在且是符号链接";
  if (!S_ISREG(st.st_mode)) return path + "：已存在且不是普通文件";
  return "";
}

}  // namespace

// The endings are appended, not swapped: a.pdf gives a.pdf.tif, a.pdf.pdf and a.pdf.tiff, so no
// output shares the job's own name.
JobFiles NamesFor(const std::string& job) {
  return JobFiles{job, job + ".tif", job + ".pdf", job + ".tiff"};
}

JobFileCheck CheckJobFile(const std::string& path) {
  if (path.empty()) return Refused("通知中没有文件路径");
  if (path[0] != '/') return Refused("不是绝对路径");
  struct stat linkStat {};
  if (lstat(path.c_str(), &linkStat) != 0) return Refused(platform::FileErrorText(errno));
  if (S_ISLNK(linkStat.st_mode)) return Refused("是符号链接");
  if (!S_ISREG(linkStat.st_mode)) return Refused("不是普通文件");
  if (linkStat.st_uid != geteuid()) return Refused("文件不属于当前用户");

  // Opened without following links and compared with what lstat saw, so the file whose first
  // bytes are read is the one that was checked.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refused(platform::FileErrorText(errno));
  struct stat openStat {};
  // Device and inode together name a file; a failed fstat also counts as a mismatch, and then no
  // bytes are read.
  const bool same = fstat(fd, &openStat) == 0 && openStat.st_dev == linkStat.st_dev &&
                    openStat.st_ino == linkStat.st_ino;
  const bool document = same && StartsLikeADocument(fd);
  close(fd);
  if (!same) return Refused("文件在检查时被替换");
  if (!document) return Refused("不是 PostScript 或 PDF 文件");

  const JobFiles names = NamesFor(path);
  for (const std::string* output : {&names.tif, &names.pdf, &names.tiff}) {
    std::string problem = OutputProblem(*output);
    if (!problem.empty()) return Refused(problem);
  }
  JobFileCheck check;
  check.accepted = true;
  check.identity = FileIdentity{linkStat.st_dev, linkStat.st_ino};
  return check;
}

JobFileCheck CheckJobAt(int folderFd, const std::string& name) {
  // Without a slash, and being neither "." nor "..", the name cannot lead out of the folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return Refused("不是任务文件夹中的文件名");
  }
  const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Kept because fstatat may overwrite errno.
    const int error = errno;
    struct stat st {};
    if (error == ELOOP && fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      return Refused("是符号链接");
    }
    return Refused(platform::FileErrorText(error));
  }
  struct stat st {};
  const bool stated = fstat(fd, &st) == 0;
  // Each test runs only if the one before held, so the mode is looked at only once filled in, and
  // bytes are read only from a regular file.
  const bool regular = stated && S_ISREG(st.st_mode);
  const bool document = regular && StartsLikeADocument(fd);
  close(fd);
  if (!stated) return Refused(platform::FileErrorText(errno));
  if (!regular) return Refused("不是普通文件");
  if (st.st_uid != geteuid()) return Refused("文件不属于当前用户");
  if (!document) return Refused("不是 PostScript 或 PDF 文件");
  std::string problem = OutputProblem(name + ".tiff", folderFd);
  if (!problem.empty()) return Refused(problem);
  JobFileCheck check;
  check.accepted = true;
  check.identity = FileIdentity{st.st_dev, st.st_ino};
  return check;
}

// On false, identity is left as the caller set it.
bool IdentifyRegularFile(const std::string& path, FileIdentity& identity, int folderFd) {
  struct stat st {};
  if (fstatat(At(folderFd), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  identity = FileIdentity{st.st_dev, st.st_ino};
  return true;
}

// A link, a missing file or another file moved onto the name gives false; the same file rewritten
// in place still matches, as contents are not compared.
bool IsSameFile(const std::string& path, const FileIdentity& identity, int folderFd) {
  FileIdentity now;
  return IdentifyRegularFile(path, now, folderFd) && now.device == identity.device &&
         now.inode == identity.inode;
}

}  // namespace intake
