#pragma once
// The backend run as CUPS runs it: a real process with arguments, a document on stdin or as a
// file, and the environment root gives it. Each test has a home folder of its own for the job's
// user (through VARNEL_BACKEND_HOME), a registry file there naming the port of a real UDP socket
// that receives the notification, and helpers to look at the spool folder.
//
// Run as root, the job's user is "nobody", so the backend really gives up root before it writes;
// run as anyone else, the job's user is that user.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf16.h"
#include "support/file_bytes.h"

extern char** environ;

namespace backend_test {

inline const std::string kBackend = VARNEL_BUILD_DIR "/backend/varnel";

using test_support::ReadBytes;
using test_support::WriteBytes;

inline std::string PostScript() {
  return "%!PS-Adobe-3.0\n%%Pages: 1\n%%Page: 1 1\nnewpath 100 100 moveto 300 300 lineto "
         "stroke showpage\n%%EOF\n";
}

// The user jobs are printed for, and whether the backend must change to them.
struct JobUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

inline JobUser TestJobUser() {
  const passwd* entry = geteuid() == 0 ? getpwnam("nobody") : getpwuid(geteuid());
  if (!entry) return {};
  return JobUser{entry->pw_name, entry->pw_uid, entry->pw_gid};
}

struct Finished {
  int status = -1;  // exit code, or -1 after a signal
  std::string out, err;
};

// A backend process with pipes on stdin, stdout and stderr.
class BackendProcess {
 public:
  BackendProcess(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> env(extraEnvironment);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      return;
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~BackendProcess() {
    CloseStdin();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
    if (stderr_ >= 0) close(stderr_);
  }

  pid_t Pid() const { return pid_; }
  void Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(stdin_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void CloseStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }

  // Reads stdout and stderr to their end and waits for the process (stdin must be closed by
  // then, or be closed by another thread).
  Finished Finish() {
    Finished result;
    pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[4096];
    while (open > 0 && poll(fds, 2, 60000) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !fds[i].revents) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<size_t>(n));
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
};

// A UDP socket on 127.0.0.1 that takes the notification.
class NoticeReceiver {
 public:
  NoticeReceiver() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~NoticeReceiver() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int Port() const { return port_; }
  // The next datagram, waiting at most `seconds` (a deadline for failures, not a timing check).
  // Once the backend has ended, a datagram it sent is already here: 0 looks without waiting.
  std::optional<std::string> Receive(int seconds = 30) {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, seconds * 1000) <= 0) return std::nullopt;
    char buffer[2048];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The notification the backend must send for `path`.
inline std::string NoticeFor(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::Utf8ToUtf16Le(path, bytes));
  return bytes + std::string(2, '\0');
}

// Every entry under `folder` (recursively, links not followed), as paths.
inline std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_directory(error) || it->is_symlink(error)) files.push_back(it->path().string());
  }
  return files;
}

}  // namespace backend_test

// A home folder for the job's user and a receiver for the notification.
class BackendTest : public ::testing::Test {
 public:  // the case tables prepare their homes through these
  void SetUp() override {
    ASSERT_TRUE(base_.isValid());
    user_ = backend_test::TestJobUser();
    ASSERT_FALSE(user_.name.empty());
    chmod(base_.path().toUtf8().constData(), 0711);  // the job's user passes through
    UseHome("home");
    ASSERT_NE(receiver_.Port(), 0);
    WritePort(std::to_string(receiver_.Port()));
  }

  // Makes base/`name` the job user's home (created, owned by the user).
  void UseHome(const std::string& name) {
    home_ = base_.filePath(QString::fromStdString(name)).toStdString();
    std::filesystem::create_directories(home_);
    OwnByUser(home_);
  }
  void OwnByUser(const std::string& path) {
    if (geteuid() == 0) {
      ASSERT_EQ(lchown(path.c_str(), user_.uid, user_.gid), 0) << path;
    }
  }
  // The user's registry file with `text` as the port value.
  void WritePort(const std::string& text) {
    backend_test::WriteBytes(home_ + "/.config/varnel/registry.ini",
                             "[SOFTWARE\\Brimcor\\Kevport]\nport=" + text + "\n");
  }
  std::string Spool() const { return home_ + "/.local/share/varnel/jobs"; }
  std::string Base() const { return base_.path().toStdString(); }

  // Runs the backend for a job of `user_` (or `user`) with `document` on stdin.
  backend_test::Finished RunJob(const std::string& document, const std::string& file = "",
                                const std::string& user = "", const std::string& jobId = "42") {
    std::vector<std::string> arguments = {
        backend_test::kBackend, jobId, user.empty() ? user_.name : user, "title", "1", ""};
    if (!file.empty()) arguments.push_back(file);
    return Run(arguments, document);
  }
  backend_test::Finished Run(const std::vector<std::string>& arguments,
                             const std::string& document = "") {
    backend_test::BackendProcess process(arguments, {"VARNEL_BACKEND_HOME=" + home_});
    std::thread writer([&] {
      process.Write(document);
      process.CloseStdin();
    });
    backend_test::Finished finished = process.Finish();
    writer.join();
    return finished;
  }

  QTemporaryDir base_;
  backend_test::JobUser user_;
  std::string home_;
  backend_test::NoticeReceiver receiver_;
};
