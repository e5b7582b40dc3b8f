#include "printer/notification_port.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/job_notification.h"
#include "platform/registry.h"
#include "platform/settings.h"

namespace printer {

std::string MachineRegistryFile() { return platform::DefaultSettings().registryFile; }

std::string UserRegistryFile(const std::string& home) {
  std::string folder = home;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/.config/varnel/registry.ini";
}

Outcome PortFromText(const std::string& text, int& port) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) {
    port = platform::kDefaultNotificationPort;
    return {};
  }
  const char* begin = text.c_str() + start;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(begin, &end, 10);
  // strtol leaves `end` at `begin` when no digit follows the blanks and the sign.
  const std::string rest(end);
  if (end == begin || rest.find_first_not_of(" \t") != std::string::npos) {
    return Fail(kBackendHold,
                "the notification port \"" + text + "\" in the registry is not a number");
  }
  // As the editor reads it: clamped to int, then the low 16 bits; 0 means the default.
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  port = static_cast<int>(value) & 0xFFFF;
  if (port == 0) port = platform::kDefaultNotificationPort;
  return {};
}

Outcome ReadNotificationPort(const std::string& machineFile, const std::string& userFile,
                             int& port) {
  port = platform::kDefaultNotificationPort;
  const std::optional<platform::RegistryKey> key =
      platform::RegistryKey::OpenExisting(platform::kPortKeyPath, machineFile, userFile);
  if (!key) return {};
  std::string text;
  size_t size = 0;
  // The editor reads the value into 20 bytes and replaces a longer one with the default.
  if (!key->QueryValue(platform::kPortValueName, 20, text, size)) return {};
  return PortFromText(text, port);
}

}  // namespace printer
