#pragma once
#include <array>
#include <cstddef>
#include <string>

// The job notification: the datagram that the fax printer and `varnel-fax notify` send to the
// editor's listener on 127.0.0.1 to announce a job file, and the listener's stop request. Every
// side encodes and decodes it here, so they cannot drift apart.
namespace platform {

// The UDP port on 127.0.0.1 where the listener receives: decimal text in value "port" of this
// key of the registry stand-in, this port when none is set.
inline constexpr const char* kPortKeyPath = "SOFTWARE\\Brimcor\\Kevport";
inline constexpr const char* kPortValueName = "port";
inline constexpr int kDefaultNotificationPort = 4567;

// The largest datagram received whole: a path of 199 UTF-16 units and its terminator.
inline constexpr size_t kMaxNotificationBytes = 400;
// The stop request: "BYE", a zero, the listener's token, then zeros up to 260 bytes.
inline constexpr size_t kStopRequestBytes = 260;

// A secret made at each start of a listener, known only to this process: only a stop request
// that carries it stops that listener (any local user can send "BYE" to a loopback port).
using StopToken = std::array<unsigned char, 16>;

// A fresh token from the kernel's random source.
StopToken MakeStopToken();

// What one received datagram asks for.
struct Notification {
  enum class Kind {
    Stop,     // "BYE", a zero and `token`
    BadStop,  // the bytes read as a zero-terminated string are "BYE", without the token
    Job,      // `path` is the job file's path, converted to UTF-8
    BadText,  // the path is not whole UTF-16 (an unpaired surrogate)
  };
  Kind kind = Kind::BadText;
  std::string path;
};

// The datagram that announces the job file `path` (UTF-8): the path in UTF-16 little-endian, no
// byte-order mark, then U+0000. `datagram` is set only on success; a path of more than
// kMaxNotificationBytes / 2 - 1 UTF-16 units would not be received whole and is TooLong.
enum class EncodeProblem { None, NotUtf8, TooLong };
EncodeProblem EncodeJobNotification(const std::string& path, std::string& datagram);

// Reads a datagram of `size` bytes (at most kMaxNotificationBytes) for the listener whose token
// is `token`: anything but a stop request is a path in UTF-16 little-endian without byte-order
// mark, ending at the first U+0000 or, when there is none, with the datagram (a last odd byte,
// half a letter, is dropped).
Notification ReadNotification(const char* data, size_t size, const StopToken& token);

// The stop request's bytes for the listener whose token is `token`.
std::string StopRequest(const StopToken& token);

}  // namespace platform
