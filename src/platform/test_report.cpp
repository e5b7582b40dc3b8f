#include "platform/test_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

bool TestReportWanted() {
  const char* path = std::getenv("VARNEL_TEST_REPORT");
  return path && *path;
}

void ReportForTests(const std::string& line) {
  if (!TestReportWanted()) return;
  int fd = open(std::getenv("VARNEL_TEST_REPORT"), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write per line, so lines of a report read while the program runs are whole.
  const std::string text = line + "\n";
  [[maybe_unused]] ssize_t written = write(fd, text.data(), text.size());
  close(fd);
}

}  // namespace platform
