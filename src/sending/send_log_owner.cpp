// Which process a pending row belongs to, and whether that process still runs.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sending/send_log_db.h"

namespace sending::sendlog {
namespace {

struct ProcStat {
  bool ended = false;  // a zombie (or dead) process: it writes nothing any more
  int64_t start = 0;
};

// Fields 3 (state) and 22 (start time) of /proc/<pid>/stat, read after the command name in
// parentheses, which may hold blanks and parentheses itself (so from the last ")").
std::optional<ProcStat> ReadStat(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return std::nullopt;
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  ProcStat stat;
  std::string field;
  if (!(fields >> field)) return std::nullopt;
  stat.ended = field == "Z" || field == "X" || field == "x";
  for (int index = 4; index <= 21; ++index) {
    if (!(fields >> field)) return std::nullopt;
  }
  if (!(fields >> stat.start)) return std::nullopt;
  return stat;
}

}  // namespace

ProcessIdentity ThisProcess() {
  static const ProcessIdentity self = [] {
    ProcessIdentity identity;
    identity.pid = getpid();
    if (std::optional<ProcStat> stat = ReadStat(identity.pid)) identity.start = stat->start;
    return identity;
  }();
  return self;
}

bool IsRunning(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  const ProcessIdentity self = ThisProcess();
  if (process.pid == self.pid && process.start == self.start) return true;
  if (std::optional<ProcStat> stat = ReadStat(process.pid)) {
    // A different start time is another process that got the pid later.
    return !stat->ended && (process.start == 0 || stat->start == process.start);
  }
  // Without /proc: whether any process has the pid.
  return kill(static_cast<pid_t>(process.pid), 0) == 0 || errno == EPERM;
}

}  // namespace sending::sendlog
