#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are closed on exec; the child gets its own copies through dup2.
bool MakePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  return true;
}

// Appends what can be read now from `fd` to `kept`, keeping its last `limit` bytes. Returns
// false once the stream has ended (or failed).
bool Drain(int fd, std::string& kept, size_t limit) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      kept.append(buffer, static_cast<size_t>(n));
      if (kept.size() > limit) kept.erase(0, kept.size() - limit);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

// A descriptor that becomes readable when process `pid` ends, or -1 where the kernel has none.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Stops the child's whole process group (a script's own children too) and reaps the child.
// The group is signalled before the child is reaped, so its number cannot have been reused.
int StopAndReap(pid_t pid) {
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // /dev/null in, the two pipes out; an own process group; default signal handling and an
  // empty signal mask, whatever the calling thread has; the working folder when one is given.
  bool Prepare(int outFd, int errFd, int folderFd) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (folderFd >= 0 && posix_spawn_file_actions_addfchdir_np(&actions_, folderFd) != 0) {
      return false;
    }
    return posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, outFd, 1) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, errFd, 2) == 0 &&
           posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
           posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETSIGDEF) == 0;
  }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

void RecordStatus(int status, ProcessResult& result) {
  if (WIFEXITED(status)) {
    result.status = ProcessResult::Status::Exited;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = ProcessResult::Status::Signalled;
    result.signal = WTERMSIG(status);
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& arguments, const ProcessOptions& options) {
  ProcessResult result;
  if (arguments.empty() || arguments[0].empty()) {
    result.startError = ENOENT;
    return result;
  }
  Fd outRead, outWrite, errRead, errWrite;
  SpawnSetup setup;
  if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite) ||
      !setup.Prepare(outWrite.Get(), errWrite.Get(), options.workingFolderFd)) {
    result.startError = errno ? errno : EINVAL;
    return result;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const Clock::time_point deadline = Clock::now() + options.timeLimit;
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], setup.Actions(), setup.Attributes(), argv.data(), environ);
  if (rc != 0) {
    result.startError = rc;
    return result;
  }
  outWrite.Reset();
  errWrite.Reset();
  Fd pidFd(OpenPidFd(pid));

  bool outOpen = true, errOpen = true;
  for (;;) {
    // Without a process descriptor, look at the child every 20 ms.
    int status = 0;
    if (pidFd.Get() < 0 && waitpid(pid, &status, WNOHANG) == pid) {
      RecordStatus(status, result);
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      StopAndReap(pid);
      result.status = ProcessResult::Status::TimedOut;
      break;
    }
    pollfd fds[4] = {{outOpen ? outRead.Get() : -1, POLLIN, 0},
                     {errOpen ? errRead.Get() : -1, POLLIN, 0},
                     {pidFd.Get(), POLLIN, 0},
                     {options.cancelFd, POLLIN, 0}};
    int wait = static_cast<int>(std::min<long long>(left.count(), 60000));
    if (pidFd.Get() < 0) wait = std::min(wait, 20);
    if (poll(fds, 4, wait) < 0 && errno != EINTR) {
      StopAndReap(pid);
      result.status = ProcessResult::Status::Cancelled;
      break;
    }
    if (outOpen && fds[0].revents)
      outOpen = Drain(outRead.Get(), result.output, options.outputLimit);
    if (errOpen && fds[1].revents) {
      errOpen = Drain(errRead.Get(), result.errorOutput, options.outputLimit);
    }
    if (fds[3].revents) {
      StopAndReap(pid);
      result.status = ProcessResult::Status::Cancelled;
      break;
    }
    if (fds[2].revents) {
      // Ended: whatever it left running in its group goes with it.
      RecordStatus(StopAndReap(pid), result);
      break;
    }
  }
  // What the streams still hold; a child the group kill took leaves no writer behind.
  if (outOpen) Drain(outRead.Get(), result.output, options.outputLimit);
  if (errOpen) Drain(errRead.Get(), result.errorOutput, options.outputLimit);
  return result;
}

}  // namespace platform
