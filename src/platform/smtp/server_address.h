#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Where an SMTP server text points: "host", "host:port", "[v6]:port", "[v6]" or a bare IPv6
// address (then without port).
struct ServerAddress {
  std::string host;  // without brackets
  int port = 0;
  bool ipv6 = false;
};

// Parses `server`; nullopt when the text is not a host we may put into a URL (only letters,
// digits, '.', '-', '_' in names; hex digits, ':' and '.' in IPv6) or the port is not 1-65535.
// A missing port is `defaultPort`. Blanks around the text are ignored.
std::optional<ServerAddress> ParseServerAddress(std::string_view server, int defaultPort);

// "localhost", 127.0.0.0/8, ::1 and ::ffff:127.x.y.z (letter case ignored).
bool IsLoopbackHost(std::string_view host);

// smtp://host:port, IPv6 hosts in brackets.
std::string SmtpUrl(const ServerAddress& address);

}  // namespace platform
