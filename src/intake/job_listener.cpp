// The listener's thread body. Its socket stays bound from start to end. A receiving thread takes
// each datagram off the socket as soon as it arrives: junk is refused there without waiting for
// anybody, and jobs (and the stop request) go into a queue that this thread works through in
// the order of arrival, while a job is converted or its send dialog is open.
#include "intake/job_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "intake/account_gate.h"
#include "intake/event_flag.h"
#include "intake/job_leftovers.h"
#include "intake/job_processing.h"
#include "intake/notification_port.h"
#include "intake/refusal_notices.h"
#include "intake/socket_error.h"
#include "intake/waiting_jobs.h"
#include "platform/user_data_folder.h"

namespace intake {
namespace {

// Room in the socket for a burst that arrives while the receiving thread is not scheduled (the
// kernel caps it at its own limit).
constexpr int kReceiveBufferBytes = 1 << 20;
// Jobs queued beyond this are refused: a flood of paths into the job folder cannot grow the
// queue without end.
constexpr size_t kMaxQueuedJobs = 1000;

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
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
  return fd;
}

bool Raised(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, 0) > 0;
}

// What the receiving thread hands over: a job path, or the stop request (no value).
class Inbox {
 public:
  // False when the queue is full.
  bool PushJob(const platform::Notification& job) {
    std::lock_guard<std::mutex> guard(lock_);
    if (items_.size() >= kMaxQueuedJobs) return false;
    items_.push_back(job);
    arrived_.Raise();
    return true;
  }
  void PushStop() {
    std::lock_guard<std::mutex> guard(lock_);
    items_.push_back(std::nullopt);
    arrived_.Raise();
    stopQueued_.Raise();
  }
  // The next item, or false once `endFd` is readable.
  bool Next(int endFd, std::optional<platform::Notification>& item) {
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (!items_.empty()) {
          item = std::move(items_.front());
          items_.pop_front();
          return true;
        }
        uint64_t count = 0;
        ssize_t n = read(arrived_.Fd(), &count, sizeof count);  // empty: wait for the next
        (void)n;
      }
      pollfd fds[2] = {{arrived_.Fd(), POLLIN, 0}, {endFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents) return false;
    }
  }
  // Readable once a stop request is queued, so a job held at the account gate stops waiting.
  int StopQueuedFd() const { return stopQueued_.Fd(); }

 private:
  std::mutex lock_;
  std::deque<std::optional<platform::Notification>> items_;
  EventFlag arrived_;
  EventFlag stopQueued_;
};

std::string ErrorText(const char* format, int code) {
  char text[96];
  std::snprintf(text, sizeof text, format, code);
  return text;
}

// The receiving thread: takes every datagram off the socket as it comes, until the stop
// request or until `quitFd` or `endFd` is readable.
void Receive(int socketFd, int endFd, int quitFd, const platform::StopToken& token, Inbox& inbox,
             const std::function<void()>& done) {
  // One byte more than a whole notification, and MSG_TRUNC reports a longer datagram's true
  // length, so a datagram that did not fit is never taken for a shorter path.
  char buffer[platform::kMaxNotificationBytes + 1];
  for (;;) {
    pollfd fds[3] = {{socketFd, POLLIN, 0}, {endFd, POLLIN, 0}, {quitFd, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents || fds[2].revents) return;
    const ssize_t size = recv(socketFd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (size < 0 || static_cast<size_t>(size) > platform::kMaxNotificationBytes) {
      ReportRefusal(ErrorText("recvfrom failed! Error: %d", size < 0 ? errno : EMSGSIZE), "Error");
      done();
      continue;
    }
    const platform::Notification notification =
        platform::ReadNotification(buffer, static_cast<size_t>(size), token);
    if (notification.kind == platform::Notification::Kind::Stop) {
      inbox.PushStop();
      return;
    }
    if (notification.kind == platform::Notification::Kind::BadStop) {
      ReportRefusal("拒绝处理停止请求：请求中没有本程序的口令");
    } else if (AcceptsJobPath(notification)) {
      if (inbox.PushJob(notification)) continue;  // done() once it has been dealt with
      ReportRefusal("拒绝处理打印任务：" + notification.path + "\n原因：等待处理的任务太多");
    }
    done();
  }
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

void JobListener(const ListenerOptions& options, int endFd, const platform::StopToken& token,
                 const std::function<void(int)>& bound) {
  auto tell = [&options](ListenerEvent event, int port) {
    if (options.observer) options.observer(event, port);
  };
  const int port = NotificationPort();
  const int socketFd = BindLoopback(port);
  if (socketFd < 0) return;
  // The jobs left waiting are listed before anyone is told the socket is bound: a job written
  // after that is announced on the socket and handed in in the order of its notification.
  PruneKeptJobFaxes(platform::JobSpoolFolder(), std::time(nullptr));
  const std::vector<std::string> waiting = WaitingJobs(platform::JobSpoolFolder());
  if (bound) bound(port);
  tell(ListenerEvent::Listening, port);

  Inbox inbox;
  EventFlag quit;
  auto done = [&] { tell(ListenerEvent::DatagramDone, port); };
  std::thread receiver([&] { Receive(socketFd, endFd, quit.Fd(), token, inbox, done); });

  const ConverterLimits limits{options.converterTimeLimit, endFd};
  // Each job waits until an account is stored; a stop request ends the wait (the job stays in
  // the job folder and is offered at the next start).
  auto accountReady = [&] {
    if (AccountGateOpen()) return true;
    tell(ListenerEvent::HeldForAccount, port);
    return WaitForAccountGate(endFd, inbox.StopQueuedFd());
  };
  auto process = [&](const platform::Notification& job) {
    if (!accountReady()) return false;
    ProcessJob(job, limits, options.ui);
    done();
    return true;
  };

  // Jobs the fax printer left in the job folder while no listener ran, handed in one at a time,
  // oldest first, exactly as if their notifications had arrived. Their file names are kept
  // (unique: the printer names each job by its id and time, and the editor's idea of the home
  // folder may be spelled differently from the printer's): a job written just before the
  // listener looked may also have been announced on the bound socket, and that notification is
  // not acted on again.
  std::set<std::string> offered;
  bool going = true;
  for (const std::string& path : waiting) {
    if (Raised(endFd)) break;
    offered.insert(FileName(path));
    platform::Notification job;
    job.kind = platform::Notification::Kind::Job;
    job.path = path;
    going = process(job);
    if (!going) break;
  }
  std::optional<platform::Notification> item;
  while (going && inbox.Next(endFd, item) && item) {
    if (offered.erase(FileName(item->path)) > 0) {
      done();  // handed in already from the job folder
      continue;
    }
    going = process(*item);
  }
  quit.Raise();
  receiver.join();
  close(socketFd);
}

}  // namespace intake
