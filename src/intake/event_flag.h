#pragma once
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace intake {

// An eventfd that, once raised, stays readable until its counter is read: a flag that poll()
// can wait on beside a socket.
class EventFlag {
 public:
  EventFlag() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~EventFlag() {
    if (fd_ >= 0) close(fd_);
  }
  EventFlag(const EventFlag&) = delete;
  EventFlag& operator=(const EventFlag&) = delete;

  void Raise() {
    const uint64_t one = 1;
    ssize_t n = write(fd_, &one, sizeof one);
    (void)n;  // a full counter is raised already
  }
  bool Raised() const {
    pollfd fd{fd_, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
  }
  void Wait() const {
    pollfd fd{fd_, POLLIN, 0};
    while (poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
  }
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace intake
