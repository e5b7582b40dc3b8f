#include "platform/job_notification.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/utf16.h"

namespace platform {
namespace {

constexpr size_t kTokenOffset = 4;  // after "BYE" and its zero

bool CarriesToken(const char* data, size_t size, const StopToken& token) {
  if (size < kTokenOffset + token.size()) return false;
  unsigned char difference = 0;  // every byte compared, whatever the first mismatch
  for (size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(data[kTokenOffset + i]) ^ token[i];
  }
  return difference == 0;
}

}  // namespace

StopToken MakeStopToken() {
  StopToken token{};
  size_t filled = 0;
  while (filled < token.size()) {
    const ssize_t got = getrandom(token.data() + filled, token.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled < token.size()) {
    std::random_device device;  // the same kernel source, through another door
    for (size_t i = filled; i < token.size(); ++i) token[i] = static_cast<unsigned char>(device());
  }
  return token;
}

Notification ReadNotification(const char* data, size_t size, const StopToken& token) {
  Notification note;
  // Compared as a zero-terminated byte string: "BYE" then a zero or the datagram's end. A job
  // path never matches, since its first letter's second byte is zero.
  if (size >= 3 && std::memcmp(data, "BYE", 3) == 0 && (size == 3 || data[3] == '\0')) {
    note.kind =
        CarriesToken(data, size, token) ? Notification::Kind::Stop : Notification::Kind::BadStop;
    return note;
  }
  size_t length = 0;
  while (length + 1 < size && !(data[length] == '\0' && data[length + 1] == '\0')) length += 2;
  note.kind = Utf16LeToUtf8(std::string_view(data, length), note.path)
                  ? Notification::Kind::Job
                  : Notification::Kind::BadText;
  return note;
}

EncodeProblem EncodeJobNotification(const std::string& path, std::string& datagram) {
  std::string bytes;
  if (!Utf8ToUtf16Le(path, bytes)) return EncodeProblem::NotUtf8;
  bytes.append(2, '\0');
  if (bytes.size() > kMaxNotificationBytes) return EncodeProblem::TooLong;
  datagram = std::move(bytes);
  return EncodeProblem::None;
}

std::string StopRequest(const StopToken& token) {
  std::string bytes(kStopRequestBytes, '\0');
  bytes.replace(0, 3, "BYE");
  bytes.replace(kTokenOffset, token.size(), reinterpret_cast<const char*>(token.data()),
                token.size());
  return bytes;
}

}  // namespace platform
