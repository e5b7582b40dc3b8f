#pragma once
#include <cstddef>
#include <string>

namespace intake {

// The largest datagram received whole: a path of 199 UTF-16 units and its terminator.
inline constexpr size_t kMaxNotificationBytes = 400;
// The stop request: "BYE", then zeros up to 260 bytes.
inline constexpr size_t kStopRequestBytes = 260;

// What one received datagram asks for.
struct Notification {
  enum class Kind {
    Stop,     // the bytes read as a zero-terminated string are "BYE"
    Job,      // `path` is the job file's path, converted to UTF-8
    BadText,  // the path is not whole UTF-16 (an unpaired surrogate)
  };
  Kind kind = Kind::BadText;
  std::string path;
};

// Reads a datagram of `size` bytes (at most kMaxNotificationBytes): anything but the stop request
// is a path in UTF-16 little-endian without byte-order mark, ending at the first U+0000 or, when
// there is none, with the datagram (a last odd byte, half a letter, is dropped).
Notification ReadNotification(const char* data, size_t size);

// The stop request's bytes.
std::string StopRequest();

}  // namespace intake
