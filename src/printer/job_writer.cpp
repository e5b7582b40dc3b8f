/*
 * Copies a print job from a descriptor into the spool folder so that it appears there complete or
 * not at all. WriteJobFile checks the first bytes, fills a temporary file and renames it;
 * PartialFile deletes that file on every early return. The SIGTERM handler does the same for a
 * cancelled job through two globals that PartialFile sets, so only one job file can be in progress
 * per process.
 */
#include "printer/job_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "printer/job_file_name.h"

namespace printer {

using platform::UniqueFd;
namespace {

// The temporary file being written, for the SIGTERM handler (only async-signal-safe calls).
volatile sig_atomic_t partialFolderFd = -1;
// A plain array, since a signal handler cannot rely on a std::string. It holds 63 characters and
// the closing zero.
char partialName[64] = {};

void OnTerm(int) {
  if (partialFolderFd >= 0) unlinkat(partialFolderFd, partialName, 0);
  _exit(kBackendFailed);
}

ssize_t ReadSome(int fd, char* data, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Reads up to `size` bytes, fewer only at the end of the input.
ssize_t ReadFull(int fd, char* data, size_t size) {
  // A pipe may deliver "%P" first and "DF" later; a single read would then take a PDF for an
  // unknown format.
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ReadSome(fd, data + done, size - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // write may take only part of the data, so the loop goes on from `done`.
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A temporary file that is removed again unless Keep() was called.
class PartialFile {
 public:
  PartialFile(int folder, std::string name) : folder_(folder), name_(std::move(name)) {
    // The name is filled in before the descriptor is set, because a descriptor of 0 or more tells
    // OnTerm that the name is ready.
    std::strncpy(partialName, name_.c_str(), sizeof partialName - 1);
    partialFolderFd = folder;
  }
  ~PartialFile() {
    partialFolderFd = -1;
    if (!kept_) unlinkat(folder_, name_.c_str(), 0);
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  void Keep() { kept_ = true; }

 private:
  int folder_;
  std::string name_;
  bool kept_ = false;
};

}  // namespace

void RemovePartialJobOnTerm() {
  struct sigaction action {};
  action.sa_handler = OnTerm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

Outcome WriteJobFile(SpoolFolder& folder, int input, const std::string& jobId, std::time_t when,
                     std::string& path) {
  // The first bytes decide before any file exists: nothing is left behind for an empty job or
  // one the editor would refuse.
  char head[4] = {};
  const ssize_t headSize = ReadFull(input, head, sizeof head);
  if (headSize < 0)
    return Fail(kBackendFailed, std::string("cannot read the job: ") + std::strerror(errno));
  if (headSize == 0) return Fail(kBackendCancel, "the job is empty (0 bytes); nothing was written");
  // PDF needs all four bytes, PostScript only the first two, so a job of just "%!" is accepted.
  const bool pdf = headSize == 4 && std::memcmp(head, "%PDF", 4) == 0;
  const bool postScript = headSize >= 2 && head[0] == '%' && head[1] == '!';
  if (!pdf && !postScript) {
    return Fail(kBackendCancel, "the job is neither PostScript nor PDF; nothing was written");
  }

  const int dir = folder.fd.Get();
  const std::string temporary = ".job" + jobId + "-" + std::to_string(getpid()) + ".part";
  // SIGTERM waits while the file is made and its name handed to the handler: a cancel in
  // between would leave the partial file behind.
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &before);
  UniqueFd file(
      openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // Saved at once, because the calls before the message is built may change errno.
  const int openError = errno;
  std::optional<PartialFile> partial;
  // Only a file created here gets a PartialFile; after EEXIST its destructor would delete a file
  // that this call did not make.
  if (file.Valid()) partial.emplace(dir, temporary);
  // A SIGTERM held back until now is delivered here, when the handler already knows the file.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!file.Valid()) {
    return Fail(kBackendHold,
                "cannot create a job file in " + folder.path + ": " + std::strerror(openError));
  }
  auto writeFailed = [&folder](int error) {
    return Fail(kBackendHold,
                "cannot write the job file in " + folder.path + ": " + std::strerror(error));
  };
  // The umask can take bits away from the mode given to openat; this sets exactly 0600.
  if (fchmod(file.Get(), 0600) != 0) return writeFailed(errno);
  // These bytes are already consumed from `input`, which may not be seekable, so they are written
  // before the rest is copied.
  if (!WriteAll(file.Get(), head, static_cast<size_t>(headSize))) return writeFailed(errno);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ReadSome(input, buffer.data(), buffer.size());
    if (n < 0)
      return Fail(kBackendFailed, std::string("cannot read the job: ") + std::strerror(errno));
    if (n == 0) break;
    if (!WriteAll(file.Get(), buffer.data(), static_cast<size_t>(n))) return writeFailed(errno);
  }
  // Synced before the rename, or a crash could leave the final name on a file whose data never
  // reached the disk.
  if (fsync(file.Get()) != 0) return writeFailed(errno);
  // Closed by hand because close can still report a write error; Release keeps UniqueFd from
  // closing the descriptor again.
  if (close(file.Release()) != 0) return writeFailed(errno);

  // Retry 0 is the plain name and 1 to 99 add a suffix, so 100 names are tried. Only EEXIST leads
  // to the next one.
  for (int retry = 0; retry <= kMaxNameRetries; ++retry) {
    const std::string name = JobFileName(jobId, when, retry, pdf);
    if (renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
      // From here the temporary name no longer exists, so a late SIGTERM finds nothing to remove
      // and the finished job stays.
      partial->Keep();
      // Makes the new directory entry itself durable; its result does not change the outcome.
      fsync(dir);
      path = folder.path + "/" + name;
      return {};
    }
    if (errno != EEXIST) return writeFailed(errno);
  }
  return Fail(kBackendHold, "no free name for job " + jobId + " in " + folder.path);
}

}  // namespace printer
