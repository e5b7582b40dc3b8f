#include "platform/system_log.h"

#include <syslog.h>

#include <mutex>

namespace platform {
namespace {

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}

SystemLogHandler& Handler() {
  static SystemLogHandler handler;
  return handler;
}

}  // namespace

void WriteSystemLog(const std::string& line) {
  SystemLogHandler handler;
  {
    std::lock_guard<std::mutex> guard(HandlerLock());
    handler = Handler();
  }
  if (handler) {
    handler(line);
    return;
  }
  // Under the program's own name; the text is passed as an argument, never as the format.
  syslog(LOG_USER | LOG_WARNING, "%s", line.c_str());
}

SystemLogHandler SetSystemLogHandler(SystemLogHandler handler) {
  std::lock_guard<std::mutex> guard(HandlerLock());
  SystemLogHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

}  // namespace platform
