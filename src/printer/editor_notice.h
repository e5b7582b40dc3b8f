#pragma once
#include <string>

#include "printer/backend_status.h"

namespace printer {

enum class Delivery {
  Delivered,   // sent, and no sign that nobody listens
  NoListener,  // the loopback answered that no socket is bound to the port
  Failed,      // the socket calls failed (see `error`)
};

// Sends `datagram` to 127.0.0.1:`port` from a connected UDP socket, then waits briefly for the
// loopback's "port unreachable", which is how an absent editor shows itself.
Delivery SendNotice(const std::string& datagram, int port, std::string& error);

}  // namespace printer
