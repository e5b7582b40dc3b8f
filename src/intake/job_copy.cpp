/*
 * Copies a document into the job folder under a name of its own. The source is opened once, and
 * the type test, the first-bytes test and the copying all use that one descriptor, so another file
 * put at the path meanwhile has no effect. A failure returns an empty name and puts the reason in
 * problem.
 */
#include "intake/job_copy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_error_text.h"
#include "platform/unique_fd.h"

namespace intake {
namespace {

// Opened without following links, a link gives ELOOP: the file is one.
std::string Reason(int error) {
  return error == ELOOP ? "是符号链接" : platform::FileErrorText(error);
}

// "ps" or "pdf" by the first bytes, "" for anything else.
std::string Extension(int fd) {
  char head[4] = {};
  ssize_t n = 0;
  do {
    // pread leaves the file offset at 0, so CopyBytes later still starts with the first byte.
    n = pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  if (n >= 4 && std::memcmp(head, "%PDF", 4) == 0) return "pdf";
  if (n >= 2 && head[0] == '%' && head[1] == '!') return "ps";
  return "";
}

std::string FreshName(std::time_t now, const std::string& extension) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(now >> i);
  }
  char stamp[32] = {};
  std::tm parts{};
  localtime_r(&now, &parts);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &parts);
  std::string name = std::string("jobcopy-") + stamp + "-";
  // sizeof counts the closing NUL, so the divisor is 36; a byte of 37 gives index 1, the letter b.
  for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name + "." + extension;
}

bool CopyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take less than asked: of 65536 bytes it might take 40000, and the next turn sends
    // the remaining 25536.
    for (ssize_t written = 0; written < got;) {
      const ssize_t n = write(to, buffer + written, static_cast<size_t>(got - written));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += n;
    }
  }
}

}  // namespace

std::string CopyIntoJobFolder(const JobFolder& folder, const std::string& source, std::time_t now,
                              std::string& problem) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; it is cleared below once the
  // file is known to be regular.
  platform::UniqueFd input(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (input.Get() < 0) {
    problem = Reason(errno);
    return "";
  }
  struct stat st {};
  if (fstat(input.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "不是普通文件";
    return "";
  }
  const std::string extension = Extension(input.Get());
  if (extension.empty()) {
    problem = "不是 PostScript 或 PDF 文件";
    return "";
  }
  fcntl(input.Get(), F_SETFL, fcntl(input.Get(), F_GETFL) & ~O_NONBLOCK);
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string name = FreshName(now, extension);
    platform::UniqueFd output(openat(folder.Fd(), name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.Get() < 0) {
      // Only a taken name earns another attempt; O_EXCL makes the check and the creation one step,
      // so an existing file is not overwritten.
      if (errno == EEXIST) continue;
      problem = "无法在任务文件夹中建立副本：" + std::string(std::strerror(errno));
      return "";
    }
    // fsync can bring out write errors that write itself did not report, so it must succeed before
    // the name is returned.
    if (CopyBytes(input.Get(), output.Get()) && fsync(output.Get()) == 0) return name;
    problem = "无法复制到任务文件夹：" + std::string(std::strerror(errno));
    unlinkat(folder.Fd(), name.c_str(), 0);
    return "";
  }
  problem = "无法在任务文件夹中建立副本：名字都已被占用";
  return "";
}

}  // namespace intake
