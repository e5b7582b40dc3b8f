#pragma once
#include <functional>
#include <string>

namespace platform {

// One line in the application log (the system log, journald through syslog, as "varnel"): what
// the program did on its own that the user may want to look up later, such as each refused
// print-job notification. Safe from any thread.
void WriteSystemLog(const std::string& line);

using SystemLogHandler = std::function<void(const std::string& line)>;

// Replaces where the lines go (tests record them); an empty handler restores the system log.
// Returns the previous handler.
SystemLogHandler SetSystemLogHandler(SystemLogHandler handler);

}  // namespace platform
