#include "printer/backend_status.h"

#include <unistd.h>

#include <cerrno>

namespace printer {
namespace {

// One write per line, so lines of the parent and its child never interleave.
void WriteLine(const std::string& prefix, const std::string& text) {
  std::string line = prefix + text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';  // CUPS reads one message per line
  }
  line += '\n';
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void ReportError(const std::string& text) { WriteLine("ERROR: ", text); }
void ReportInfo(const std::string& text) { WriteLine("INFO: ", text); }
void ReportOutcome(const std::string& text) { WriteLine("WARNING: ", text); }
void ReportDebug(const std::string& text) { WriteLine("DEBUG: ", text); }
void ReportState(const std::string& change) { WriteLine("STATE: ", change); }

}  // namespace printer
