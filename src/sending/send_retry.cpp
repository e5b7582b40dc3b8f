// Retry waits: a condition variable that CancelPendingRetries wakes, polled for the caller's
// stop flag (set without a notification) a few times a second.
#include "sending/send_retry.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/settings.h"
#include "sending/submit_fax.h"

namespace sending {
namespace {

// The longest single sleep in RetryTurn::Wait, and so about how late a raised stop flag is
// noticed.
constexpr auto kStopPoll = std::chrono::milliseconds(200);

struct RetryWaits {
  std::mutex lock;
  std::condition_variable wake;
  // A counter rather than a flag: nothing has to be reset, and a turn begun after a cancellation
  // is not affected by it.
  uint64_t generation = 0;  // raised by every CancelPendingRetries
  int pending = 0;          // submissions holding a begun RetryTurn
};

RetryWaits& Waits() {
  static RetryWaits waits;
  return waits;
}

}  // namespace

// Retries count from 1 and the last interval repeats: with {60, 300}, retry 1 waits 60 seconds,
// retries 2 and 5 wait 300. A number below 1 is read as 1, and an empty list means no wait.
int RetryPolicy::SecondsBefore(int retry) const {
  if (intervalsSeconds.empty()) return 0;
  const size_t index = static_cast<size_t>(std::max(retry, 1) - 1);
  return intervalsSeconds[std::min(index, intervalsSeconds.size() - 1)];
}

RetryPolicy RetryPolicyFromSettings() {
  const platform::Settings& settings = platform::GetSettings();
  RetryPolicy policy;
  policy.retries = settings.retryCount;
  policy.intervalsSeconds = settings.retryIntervalsSeconds;
  return policy;
}

std::string RetryText(const RetryNotice& notice) {
  // Whole minutes are shown as minutes: 120 gives "2 分钟", while 90 stays "90 秒".
  const std::string when = notice.seconds >= 60 && notice.seconds % 60 == 0
                               ? std::to_string(notice.seconds / 60) + " 分钟"
                               : std::to_string(notice.seconds) + " 秒";
  return "将在 " + when + "后重试（第 " + std::to_string(notice.retry) + "/" +
         std::to_string(notice.retries) + " 次）";
}

bool RetryPending() {
  RetryWaits& waits = Waits();
  std::lock_guard<std::mutex> guard(waits.lock);
  return waits.pending > 0;
}

void CancelPendingRetries() {
  RetryWaits& waits = Waits();
  {
    std::lock_guard<std::mutex> guard(waits.lock);
    // Raised under the lock, so a waiter cannot miss it between its check and its sleep.
    ++waits.generation;
  }
  waits.wake.notify_all();
}

RetryTurn::RetryTurn() {
  RetryWaits& waits = Waits();
  std::lock_guard<std::mutex> guard(waits.lock);
  // The turn is cancelled once the counter differs from this value, so it must be constructed
  // before the work that a cancellation should reach.
  generation_ = waits.generation;
}

RetryTurn::~RetryTurn() {
  // Only a turn that was begun takes its count back, which keeps `pending` from going below zero.
  if (!counted_) return;
  RetryWaits& waits = Waits();
  std::lock_guard<std::mutex> guard(waits.lock);
  --waits.pending;
}

void RetryTurn::Begin() {
  if (counted_) return;
  RetryWaits& waits = Waits();
  std::lock_guard<std::mutex> guard(waits.lock);
  ++waits.pending;
  counted_ = true;
}

bool RetryTurn::Cancelled() const {
  RetryWaits& waits = Waits();
  std::lock_guard<std::mutex> guard(waits.lock);
  return waits.generation != generation_;
}

bool RetryTurn::Wait(int seconds, const std::atomic<bool>* stop) {
  RetryWaits& waits = Waits();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::unique_lock<std::mutex> guard(waits.lock);
  for (;;) {
    // Giving up is checked before the deadline, so it wins when both have come, and a wait of 0
    // seconds can still return false. Early wake-ups just go round again.
    if (waits.generation != generation_) return false;
    if (stop && stop->load()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    waits.wake.wait_until(guard, std::min(deadline, now + kStopPoll));
  }
}

}  // namespace sending
