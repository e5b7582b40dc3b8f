#pragma once
// Waiting for a retry inside a submission, and the process-wide view of those waits (quitting
// asks while one is pending; the program's end gives them up).
#include <atomic>
#include <cstdint>

namespace sending {

// Held by a submission from its first passing failure to its end: RetryPending() is true
// meanwhile. Waits are given up by CancelPendingRetries() from any thread, also one made
// before the wait began (but after the submission started).
class RetryTurn {
 public:
  RetryTurn();
  ~RetryTurn();
  RetryTurn(const RetryTurn&) = delete;
  RetryTurn& operator=(const RetryTurn&) = delete;

  // Counts the submission as having a retry pending (once; later calls do nothing).
  void Begin();
  // Waits `seconds`; false when the retries were given up (CancelPendingRetries) or `stop`
  // became true first.
  bool Wait(int seconds, const std::atomic<bool>* stop);
  // Whether the retries were given up since the submission started.
  bool Cancelled() const;

 private:
  uint64_t generation_ = 0;
  bool counted_ = false;
};

}  // namespace sending
