#include "intake/notification_port.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/job_notification.h"
#include "platform/message_box.h"
#include "platform/registry.h"

namespace intake {
namespace {

constexpr size_t kValueBytes = 20;  // the buffer the value is read into, terminator included
constexpr const char* kDefaultText = "4567";

// The decimal number at the start of `text` as the C library reads it: blanks, a sign, digits;
// out-of-range numbers stop at the int limits.
int LeadingNumber(const std::string& text) {
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

int GetSPort() {
  using platform::RegistryAccess;
  using platform::RegistryKey;
  RegistryKey::Disposition disposition = RegistryKey::Disposition::Opened;
  std::optional<RegistryKey> key =
      RegistryKey::Create(platform::kPortKeyPath, RegistryAccess::All, &disposition);
  if (!key) key = RegistryKey::Create(platform::kPortKeyPath, RegistryAccess::Read, &disposition);
  if (!key) {
    platform::ShowMessage("Can not open registry kevport|ALL_ACCESS|READ", "Brimcor GetSPort Error",
                          platform::MessageIcon::Error, false);
    return 0;
  }
  if (disposition == RegistryKey::Disposition::Opened) {
    std::string text;
    size_t size = 0;
    if (key->QueryValue(platform::kPortValueName, kValueBytes, text, size)) {
      if (size < 2) return 0;
      return LeadingNumber(text);
    }
  }
  // A new key, a missing value or one too long to read: the default goes in (ignored when the
  // key could only be opened for reading).
  key->SetValue(platform::kPortValueName, kDefaultText);
  return platform::kDefaultNotificationPort;
}

int NotificationPort() {
  int port = GetSPort() & 0xFFFF;
  return port != 0 ? port : platform::kDefaultNotificationPort;
}

}  // namespace intake
