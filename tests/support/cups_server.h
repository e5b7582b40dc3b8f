#pragma once
// A private CUPS server for the printing tests: its own cupsd on a free 127.0.0.1 port with its
// own configuration, spool, cache, state and log folders in a temporary folder, and a queue
// whose device is a file in that folder (generic PostScript driver). The system's CUPS server,
// printers and configuration are never touched. Clients of this process reach it through
// CUPS_SERVER.
//
// A server can also carry a backend of the test's own: its ServerBin is then a folder of the
// test whose backend/ holds that program (copied with mode 0700 and owned by root, so cupsd runs
// it as root as it would an installed one) and whose other folders link to the system's
// /usr/lib/cups ones (filters, drivers), and its configuration may pass variables to backends.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct CupsServerOptions {
  std::string backend;        // a backend program; empty: the system's ServerBin
  std::string backendScheme;  // the name it gets in backend/ (its URI scheme)
  std::vector<std::pair<std::string, std::string>> backendEnvironment;  // SetEnv lines
  std::string extraConfig;  // lines added to cupsd.conf (JobRetryInterval, ...)
};

class PrivateCups {
 public:
  // Starts cupsd once for the test program and points CUPS_SERVER at it. When it cannot be
  // started, CUPS_SERVER points at a loopback port where nobody listens (so no test ever reaches
  // the system's server) and Why() says what went wrong.
  static PrivateCups& Shared();

  // A server of the caller's own, as Shared() starts it (CUPS_SERVER included), with `options`.
  explicit PrivateCups(CupsServerOptions options);

  bool Running() const { return pid_ > 0; }
  // cupsd's process id (0 when it is not running).
  long Pid() const { return pid_; }
  const std::string& Why() const { return why_; }

  // The test queue as the server's default printer; its output file is emptied. False (with
  // Why()) when lpadmin fails.
  bool AddDefaultQueue();
  // No queue at all: no default printer.
  bool RemoveQueue();
  // Waits until the server has no unfinished job and the output file is not empty; returns the
  // output (PostScript). Empty when nothing came within the time limit.
  std::string WaitForOutput(int seconds);

  std::string OutputPath() const;
  std::string Address() const;
  // The server's folder (configuration, logs); the error log helps when a test fails.
  std::string Root() const { return dir_.path().toStdString(); }
  std::string ErrorLog() const;

  // Runs a client program against this server (CUPS_SERVER set) and waits up to 30 s; false
  // (with Why()) when it fails. `output` receives its standard output, `errors` its standard
  // error.
  bool Run(const std::string& program, const std::vector<std::string>& arguments,
           std::string* output = nullptr, std::string* errors = nullptr);

  ~PrivateCups();

 private:
  PrivateCups();
  bool Start();
  bool MakeServerBin(const std::string& root);
  bool Fail(const std::string& why) {
    why_ = why;
    return false;
  }

  CupsServerOptions options_;
  QTemporaryDir dir_;
  int port_ = 0;
  long pid_ = 0;
  std::string why_;
};

namespace cups_detail {

inline constexpr char kQueue[] = "varnel_test";

inline int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

inline bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(s);
  return ok;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace cups_detail

inline PrivateCups& PrivateCups::Shared() {
  static PrivateCups cups;
  return cups;
}

inline PrivateCups::PrivateCups() : PrivateCups(CupsServerOptions{}) {}

inline PrivateCups::PrivateCups(CupsServerOptions options) : options_(std::move(options)) {
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  if (!Start()) {
    // Nobody listens there: Qt finds no printers, and the system's server is never asked.
    const int closed = cups_detail::FreeLoopbackPort();
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(closed ? closed : 9)).c_str(), 1);
  }
}

inline PrivateCups::~PrivateCups() {
  if (pid_ > 0) {
    kill(static_cast<pid_t>(pid_), SIGTERM);
    int status = 0;
    waitpid(static_cast<pid_t>(pid_), &status, 0);
  }
}

inline std::string PrivateCups::Address() const { return "127.0.0.1:" + std::to_string(port_); }

inline std::string PrivateCups::ErrorLog() const {
  return cups_detail::ReadText(Root() + "/log/error_log");
}

inline bool PrivateCups::MakeServerBin(const std::string& root) {
  const std::string bin = root + "/serverbin";
  if (mkdir(bin.c_str(), 0755) != 0 || mkdir((bin + "/backend").c_str(), 0755) != 0) {
    return Fail("cannot make the ServerBin folder");
  }
  for (const char* sub : {"cgi-bin", "daemon", "driver", "filter", "monitor", "notifier"}) {
    const std::string system = std::string("/usr/lib/cups/") + sub;
    if (access(system.c_str(), F_OK) != 0) continue;
    if (symlink(system.c_str(), (bin + "/" + sub).c_str()) != 0) {
      return Fail("cannot link " + system + " into the ServerBin folder");
    }
  }
  const std::string copy = bin + "/backend/" + options_.backendScheme;
  const std::string program = cups_detail::ReadText(options_.backend);
  if (program.empty()) return Fail("cannot read the backend " + options_.backend);
  cups_detail::WriteText(copy, program);
  if (chmod(copy.c_str(), 0700) != 0) return Fail("cannot make the backend executable");
  return true;
}

inline std::string PrivateCups::OutputPath() const {
  return dir_.filePath("out/print.ps").toStdString();
}

inline bool PrivateCups::Start() {
  if (!dir_.isValid()) return Fail("no temporary folder");
  if (access("/usr/sbin/cupsd", X_OK) != 0) return Fail("cupsd is not installed");
  const group* lp = getgrnam("lp");
  if (!lp) return Fail("no group lp for cupsd's jobs");
  port_ = cups_detail::FreeLoopbackPort();
  if (port_ == 0) return Fail("no free loopback port");
  const std::string root = dir_.path().toStdString();
  // Jobs run as lp: the folders are group-writable for lp.
  for (const char* sub : {"", "/spool", "/spool/tmp", "/cache", "/state", "/log", "/out", "/ppd"}) {
    const std::string folder = root + sub;
    mkdir(folder.c_str(), 0770);
    if (chown(folder.c_str(), static_cast<uid_t>(-1), lp->gr_gid) != 0 ||
        chmod(folder.c_str(), 0770) != 0) {
      return Fail("cannot give the test folders to group lp (not root?)");
    }
  }
  cups_detail::WriteText(
      root + "/cupsd.conf",
      "Listen 127.0.0.1:" + std::to_string(port_) +
          "\nDefaultAuthType None\nLogLevel warn\nBrowsing No\nWebInterface No\n" +
          options_.extraConfig +
          "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  cups_detail::WriteText(root + "/cups-files.conf",
                         "FileDevice Yes\nServerRoot " + root + "\nRequestRoot " + root +
                             "/spool\nTempDir " + root + "/spool/tmp\nCacheDir " + root +
                             "/cache\nStateDir " + root + "/state\nAccessLog " + root +
                             "/log/access_log\nErrorLog " + root + "/log/error_log\nPageLog " +
                             root + "/log/page_log\nUser lp\nGroup lp\n");
  chmod((root + "/cupsd.conf").c_str(), 0640);
  chmod((root + "/cups-files.conf").c_str(), 0640);
  chown((root + "/cupsd.conf").c_str(), static_cast<uid_t>(-1), lp->gr_gid);
  chown((root + "/cups-files.conf").c_str(), static_cast<uid_t>(-1), lp->gr_gid);
  if (!options_.backend.empty()) {
    if (geteuid() != 0) return Fail("a backend run as root needs root to set it up");
    if (!MakeServerBin(root)) return false;
    std::ofstream files(root + "/cups-files.conf", std::ios::app);
    files << "ServerBin " << root << "/serverbin\n";
    // cupsd 2.4 keeps SetEnv lines of cups-files.conf; those of cupsd.conf are reset after
    // reading and never reach a backend.
    for (const auto& [name, value] : options_.backendEnvironment) {
      files << "SetEnv " << name << " " << value << "\n";
    }
  }

  const pid_t child = fork();
  if (child < 0) return Fail("fork failed");
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test program that dies takes its cupsd along
    const std::string conf = root + "/cupsd.conf";
    const std::string files = root + "/cups-files.conf";
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = child;
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      pid_ = 0;
      why_ = "cupsd ended at start: " + cups_detail::ReadText(root + "/log/error_log");
      return false;
    }
    if (cups_detail::Accepts(port_)) {
      setenv("CUPS_SERVER", Address().c_str(), 1);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  why_ = "cupsd did not listen within 10 s: " + cups_detail::ReadText(root + "/log/error_log");
  return false;
}

inline bool PrivateCups::Run(const std::string& program, const std::vector<std::string>& arguments,
                             std::string* output, std::string* errors) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("CUPS_SERVER", QString::fromStdString(Address()));
  process.setProcessEnvironment(environment);
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  process.start(QString::fromStdString(program), list);
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    why_ = program + " did not finish";
    return false;
  }
  const std::string out = process.readAllStandardOutput().toStdString();
  const std::string err = process.readAllStandardError().toStdString();
  if (output) *output = out;
  if (errors) *errors = err;
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    why_ = program + " failed: " + err;
    return false;
  }
  return true;
}

inline bool PrivateCups::AddDefaultQueue() {
  if (!Running()) return false;
  cups_detail::WriteText(OutputPath(), "");
  const group* lp = getgrnam("lp");
  if (lp) chown(OutputPath().c_str(), static_cast<uid_t>(-1), lp->gr_gid);
  chmod(OutputPath().c_str(), 0660);
  return Run("/usr/sbin/lpadmin", {"-p", cups_detail::kQueue, "-E", "-v", "file://" + OutputPath(),
                                   "-m", "drv:///sample.drv/generic.ppd"}) &&
         Run("/usr/sbin/lpadmin", {"-d", cups_detail::kQueue});
}

inline bool PrivateCups::RemoveQueue() {
  if (!Running()) return false;
  std::string printers;
  Run("/usr/bin/lpstat", {"-p"}, &printers);
  if (printers.find(cups_detail::kQueue) == std::string::npos) return true;
  return Run("/usr/sbin/lpadmin", {"-x", cups_detail::kQueue});
}

inline std::string PrivateCups::WaitForOutput(int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::string jobs;
    Run("/usr/bin/lpstat", {"-o"}, &jobs);
    const std::string output = cups_detail::ReadText(OutputPath());
    if (jobs.empty() && !output.empty()) return output;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return "";
}
