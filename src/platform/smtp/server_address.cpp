/*
 * Turns a server text into host and port, recognises loopback hosts and writes the smtp URL.
 * ParseServerAddress picks one of three forms by bracket and colon count, checks the host, then
 * the port. It stores IPv6 hosts without brackets and sets a flag, from which SmtpUrl puts them
 * back.
 */
#include "platform/smtp/server_address.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
         c == '-' || c == '_';
}

bool IsIpv6(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

std::optional<int> ParsePort(std::string_view text) {
  // Five digits at most keep the sum far from overflow: "99999" still fits and fails the range
  // check below.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::string_view Trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::optional<ServerAddress> ParseServerAddress(std::string_view server, int defaultPort) {
  server = Trimmed(server);
  ServerAddress out;
  out.port = defaultPort;
  std::string_view portText;
  bool hasPort = false;
  if (!server.empty() && server.front() == '[') {
    size_t close = server.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(server.substr(1, close - 1));
    std::string_view rest = server.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      // "[::1]:" leaves this empty, and ParsePort then refuses it instead of falling back to the
      // default.
      portText = rest.substr(1);
      hasPort = true;
    }
    if (!IsIpv6(out.host)) return std::nullopt;
    out.ipv6 = true;
  } else if (std::count(server.begin(), server.end(), ':') > 1) {
    out.host = std::string(server);  // a bare IPv6 address carries no port
    if (!IsIpv6(out.host)) return std::nullopt;
    out.ipv6 = true;
  } else {
    size_t colon = server.find(':');
    // Without a colon, npos makes substr take the whole text.
    out.host = std::string(server.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = server.substr(colon + 1);
      hasPort = true;
    }
    if (out.host.empty()) return std::nullopt;
    for (char c : out.host) {
      if (!IsNameChar(c)) return std::nullopt;
    }
  }
  if (hasPort) {
    std::optional<int> port = ParsePort(portText);
    if (!port) return std::nullopt;
    out.port = *port;
  }
  // Covers defaultPort as well, which has not been checked until here.
  if (out.port < 1 || out.port > 65535) return std::nullopt;
  return out;
}

bool IsLoopbackHost(std::string_view hostView) {
  std::string host(hostView);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (strcasecmp(host.c_str(), "localhost") == 0) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // A mapped address keeps its IPv4 octets in bytes 12 to 15, so byte 12 is the first one.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

std::string SmtpUrl(const ServerAddress& address) {
  const std::string host = address.ipv6 ? "[" + address.host + "]" : address.host;
  return "smtp://" + host + ":" + std::to_string(address.port);
}

}  // namespace platform
