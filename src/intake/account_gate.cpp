#include "intake/account_gate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace intake {
namespace {

// An eventfd whose counter is 1 while the gate is open and 0 while it is closed, so poll()
// waits for it beside the listener's own descriptors.
struct Gate {
  std::mutex lock;
  int fd = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
  bool open = true;
};

// Never destroyed: a listener may still wait on it while the process ends.
Gate& TheGate() {
  static Gate* gate = new Gate;
  return *gate;
}

}  // namespace

void OpenAccountGate() {
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> guard(gate.lock);
  if (gate.open) return;
  const uint64_t one = 1;
  if (write(gate.fd, &one, sizeof one) == sizeof one) gate.open = true;
}

void CloseAccountGate() {
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> guard(gate.lock);
  if (!gate.open) return;
  uint64_t value = 0;
  if (read(gate.fd, &value, sizeof value) == sizeof value) gate.open = false;
}

bool AccountGateOpen() {
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> guard(gate.lock);
  return gate.open;
}

bool WaitForAccountGate(int cancelFd, int otherCancelFd) {
  const int gateFd = TheGate().fd;
  for (;;) {
    pollfd fds[3] = {{cancelFd, POLLIN, 0}, {otherCancelFd, POLLIN, 0}, {gateFd, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[0].revents || fds[1].revents) return false;
    if (fds[2].revents) return true;
  }
}

}  // namespace intake
