#include "intake/job_notification.h"

#include <cstring>

#include "platform/utf16.h"

namespace intake {

Notification ReadNotification(const char* data, size_t size) {
  Notification note;
  // Compared as a zero-terminated byte string: "BYE" then a zero or the datagram's end. A job
  // path never matches, since its first letter's second byte is zero.
  if (size >= 3 && std::memcmp(data, "BYE", 3) == 0 && (size == 3 || data[3] == '\0')) {
    note.kind = Notification::Kind::Stop;
    return note;
  }
  size_t length = 0;
  while (length + 1 < size && !(data[length] == '\0' && data[length + 1] == '\0')) length += 2;
  note.kind = platform::Utf16LeToUtf8(std::string_view(data, length), note.path)
                  ? Notification::Kind::Job
                  : Notification::Kind::BadText;
  return note;
}

std::string StopRequest() {
  std::string bytes(kStopRequestBytes, '\0');
  bytes.replace(0, 3, "BYE");
  return bytes;
}

}  // namespace intake
