#pragma once
#include <string>

#include "printer/backend_status.h"

namespace printer {

// The editor receives a notification whole only up to this size: 199 UTF-16 units of path and
// the terminator.
inline constexpr size_t kMaxNoticeBytes = 400;

// The datagram that announces a job file: its absolute path in UTF-16 little-endian, no
// byte-order mark, then U+0000. False when the path is not UTF-8 or does not fit.
bool BuildNotice(const std::string& path, std::string& datagram);

enum class Delivery {
  Delivered,   // sent, and no sign that nobody listens
  NoListener,  // the loopback answered that no socket is bound to the port
  Failed,      // the socket calls failed (see `error`)
};

// Sends `datagram` to 127.0.0.1:`port` from a connected UDP socket, then waits briefly for the
// loopback's "port unreachable", which is how an absent editor shows itself.
Delivery SendNotice(const std::string& datagram, int port, std::string& error);

}  // namespace printer
