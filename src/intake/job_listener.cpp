// The listener's thread body. Its socket stays bound from start to end: a datagram that arrives
// while a job is converted or its send dialog is open waits in the socket's queue and is dealt
// with next, in the order of arrival.
#include "intake/job_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "intake/job_notification.h"
#include "intake/job_processing.h"
#include "intake/notification_port.h"
#include "intake/socket_error.h"
#include "intake/waiting_jobs.h"
#include "platform/user_data_folder.h"

namespace intake {
namespace {

// A UDP socket bound to 127.0.0.1:port, or -1 after the failure's message.
int BindLoopback(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ShowSocketError("Allocating socket failed! Error: %d", errno);
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    ShowSocketError("Binding socket failed! Error: %d", error);
    return -1;
  }
  return fd;
}

enum class Wait { Datagram, End };

Wait WaitForDatagram(int socketFd, int endFd) {
  for (;;) {
    pollfd fds[2] = {{socketFd, POLLIN, 0}, {endFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Wait::End;
    }
    if (fds[1].revents) return Wait::End;
    if (fds[0].revents) return Wait::Datagram;
  }
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool Raised(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, 0) > 0;
}

// Jobs the fax printer left in the spool folder while no listener ran, handed in one at a time,
// oldest first, exactly as if their notifications had arrived. Returns their file names (unique:
// the printer names each job by its id and time, and the editor's idea of the home folder may
// be spelled differently from the printer's): a job written just before the listener looked may
// also have been announced on the bound socket, and that notification is not acted on again.
std::set<std::string> OfferWaitingJobs(const ConverterLimits& limits,
                                       const std::function<void()>& done) {
  std::set<std::string> offered;
  for (const std::string& path : WaitingJobs(platform::JobSpoolFolder())) {
    if (limits.cancelFd >= 0 && Raised(limits.cancelFd)) break;
    offered.insert(FileName(path));
    Notification notification;
    notification.kind = Notification::Kind::Job;
    notification.path = path;
    ProcessJob(notification, limits);
    done();
  }
  return offered;
}

}  // namespace

void JobListener(const ListenerOptions& options, int endFd, const std::function<void(int)>& bound) {
  auto tell = [&options](ListenerEvent event, int port) {
    if (options.observer) options.observer(event, port);
  };
  const int port = NotificationPort();
  const int socketFd = BindLoopback(port);
  if (socketFd < 0) return;
  if (bound) bound(port);
  tell(ListenerEvent::Listening, port);

  const ConverterLimits limits{options.converterTimeLimit, endFd};
  std::set<std::string> offered =
      OfferWaitingJobs(limits, [&] { tell(ListenerEvent::DatagramDone, port); });
  // One byte more than a whole notification, and MSG_TRUNC reports a longer datagram's true
  // length, so a datagram that did not fit is never taken for a shorter path.
  char buffer[kMaxNotificationBytes + 1];
  while (WaitForDatagram(socketFd, endFd) == Wait::Datagram) {
    ssize_t size = recv(socketFd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (size < 0 || static_cast<size_t>(size) > kMaxNotificationBytes) {
      ShowSocketError("recvfrom failed! Error: %d", size < 0 ? errno : EMSGSIZE);
      tell(ListenerEvent::DatagramDone, port);
      continue;
    }
    const Notification notification = ReadNotification(buffer, static_cast<size_t>(size));
    if (notification.kind == Notification::Kind::Stop) break;
    if (notification.kind == Notification::Kind::Job &&
        offered.erase(FileName(notification.path)) > 0) {
      tell(ListenerEvent::DatagramDone, port);  // handed in already from the spool folder
      continue;
    }
    ProcessJob(notification, limits);
    tell(ListenerEvent::DatagramDone, port);
  }
  close(socketFd);
}

}  // namespace intake
