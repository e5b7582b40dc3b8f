#include "printer/editor_notice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace printer {

using platform::UniqueFd;
namespace {

// The loopback reports an unbound port within the send call or right after it; this is only
// the longest wait for that report when the editor does listen.
constexpr int kRefusalWaitMs = 250;

}  // namespace

Delivery SendNotice(const std::string& datagram, int port, std::string& error) {
  UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) {
    error = std::string("cannot open a UDP socket: ") + std::strerror(errno);
    return Delivery::Failed;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Connected, so the loopback's refusal comes back to this socket as ECONNREFUSED.
  if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = std::string("cannot address 127.0.0.1: ") + std::strerror(errno);
    return Delivery::Failed;
  }
  ssize_t sent = -1;
  do {
    sent = send(fd.Get(), datagram.data(), datagram.size(), 0);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    if (errno == ECONNREFUSED) return Delivery::NoListener;
    error = std::string("cannot send the notification: ") + std::strerror(errno);
    return Delivery::Failed;
  }
  pollfd wait{fd.Get(), POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&wait, 1, kRefusalWaitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && (wait.revents & POLLERR)) {
    int socketError = 0;
    socklen_t size = sizeof socketError;
    getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &socketError, &size);
    if (socketError == ECONNREFUSED) return Delivery::NoListener;
  }
  return Delivery::Delivered;
}

}  // namespace printer
