/*
 * Replaces a file in one step: the caller's writer fills a temporary neighbour, which is synced
 * and then renamed over the target. Each step runs only if the one before succeeded, and a failure
 * at any of them removes the temporary.
 */
#include "files/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/file_error_text.h"

namespace files {

namespace {

// A fresh, empty file beside `path` named ".<name>.<pid>-<n>.part"; -1 with errno when none
// can be made.
int CreateTemporary(const std::string& path, std::string* temporary) {
  // Shared by all threads, so concurrent calls in one process get different names.
  static std::atomic<unsigned> counter{0};
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                 std::to_string(counter++) + ".part";
    const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try; other errors go straight back with errno
    // set.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Reopens the file by name, since the writer used its own handle; fsync flushes the file's data
// whichever descriptor wrote it.
bool SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

}  // namespace

bool WriteByReplacing(
    const std::string& path,
    const std::function<bool(const std::string& temporary, std::string* why)>& write,
    std::string* why) {
  std::string temporary;
  const int fd = CreateTemporary(path, &temporary);
  if (fd < 0) {
    *why = errno == ENOENT ? "文件夹不存在" : platform::FileErrorText(errno);
    return false;
  }
  close(fd);
  bool done = write(temporary, why);
  if (done && !SyncFile(temporary)) {
    *why = platform::FileErrorText(errno);
    done = false;
  }
  if (done && std::rename(temporary.c_str(), path.c_str()) != 0) {
    *why = platform::FileErrorText(errno);
    done = false;
  }
  if (!done) std::remove(temporary.c_str());
  return done;
}

}  // namespace files
