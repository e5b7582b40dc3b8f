#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

struct ProcessOptions {
  // The child is stopped (with everything it started) when it runs longer than this.
  std::chrono::milliseconds timeLimit{std::chrono::minutes(3)};
  // A descriptor that becomes readable when the caller wants the child stopped now (an
  // eventfd or the read end of a pipe); -1 for none. It is polled, never read.
  int cancelFd = -1;
  // How much of each output stream is kept: its last bytes, so the end of an error report
  // survives a chatty program.
  size_t outputLimit = 64 * 1024;
  // The folder the child starts in, as an open descriptor (so the child lands in the very
  // folder the caller checked, whatever its path means by then); -1 for the caller's own.
  int workingFolderFd = -1;
};

struct ProcessResult {
  enum class Status {
    NotStarted,  // the program could not be run (startError says why)
    Exited,      // it ended by itself with exitCode
    Signalled,   // it was ended by signal `signal` (not by us)
    TimedOut,    // it outlived the time limit and was stopped
    Cancelled,   // the caller asked for it to stop
  };
  Status status = Status::NotStarted;
  int exitCode = -1;
  int signal = 0;
  int startError = 0;  // errno of the failed start
  std::string output;  // standard output (its last outputLimit bytes)
  std::string errorOutput;

  bool Succeeded() const { return status == Status::Exited && exitCode == 0; }
};

// Runs `arguments` (arguments[0] is the program; looked up in PATH when it holds no "/") as a
// child process without a shell: every argument reaches the program whole, whatever blanks,
// quotes or other signs it holds. Standard input is /dev/null; both output streams are
// captured. The child runs in a process group of its own with the caller's environment, in the
// caller's current folder or options.workingFolderFd (a program named by a relative path with a
// "/" is then looked up there), and the call waits for it (at most the time limit). Safe from any
// thread.
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

}  // namespace platform
