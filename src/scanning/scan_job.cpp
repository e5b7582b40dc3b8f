#include "scanning/scan_job.h"

#include <poll.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "scanning/sane_library.h"
#include "scanning/scan_run.h"

namespace scanning {

using Clock = std::chrono::steady_clock;

struct ScanJob::State {
  ScanRequest request;
  ScanEvents events;
  ScanLimits limits;

  std::mutex mutex;  // guards what follows
  std::condition_variable changed;
  SANE_Handle handle = nullptr;  // the open device, for sane_cancel
  bool cancelRequested = false;
  bool timedOut = false;
  bool scanEnded = false;  // the scanning thread is through (the device released)
  Clock::time_point lastSign = Clock::now();
  Clock::time_point stopAsked;
  std::optional<ScanOutcome> decided;  // how the scan ended, known before the device's release

  bool done = false;  // under `mutex`: `finished` has returned

  std::mutex delivery;    // one event at a time; none after `finished`. Taken before `mutex`
  bool finished = false;  // (an event may cancel the job), never while holding it

  // Under `mutex`.
  void CancelDevice() {
    if (handle) {
      if (const SaneLibrary* sane = Sane()) sane->cancel(handle);
    }
  }

  void Finish(ScanOutcome outcome) {
    {
      std::lock_guard<std::mutex> hold(delivery);
      if (finished) return;
      if (events.finished) events.finished(outcome);
      finished = true;  // after the call: whoever sees it finished sees what it left
    }
    std::lock_guard<std::mutex> hold(mutex);
    done = true;
    changed.notify_all();
  }

  // A cancel the watchdog made is a time-out; what the device said before it stands.
  ScanOutcome Adjusted(ScanOutcome outcome) const {
    if (timedOut && outcome.status == ScanStatus::Cancelled) outcome.status = ScanStatus::TimedOut;
    return outcome;
  }

  void Scan() {
    ScanHooks hooks;
    hooks.alive = [this] {
      std::lock_guard<std::mutex> hold(mutex);
      lastSign = Clock::now();
    };
    hooks.device = [this](SANE_Handle device) {
      std::lock_guard<std::mutex> hold(mutex);
      handle = device;
    };
    hooks.cancelled = [this] {
      std::lock_guard<std::mutex> hold(mutex);
      return cancelRequested || timedOut;
    };
    hooks.progress = [this](int page, int percent) {
      std::lock_guard<std::mutex> hold(delivery);
      if (!finished && events.progress) events.progress(page, percent);
    };
    if (events.rows) {
      hooks.rows = [this](int page, const platform::PixelView& rowsSoFar) {
        std::lock_guard<std::mutex> hold(delivery);
        if (!finished) events.rows(page, rowsSoFar);
      };
    }
    hooks.page = [this](ScannedPage page) {
      std::lock_guard<std::mutex> hold(delivery);
      if (!finished && events.page) events.page(std::move(page));
    };
    hooks.decided = [this](const ScanOutcome& outcome) {
      std::lock_guard<std::mutex> hold(mutex);
      decided = Adjusted(outcome);
    };
    ScanOutcome outcome = RunScan(request, hooks, limits.sessionWait);
    {
      std::lock_guard<std::mutex> hold(mutex);
      scanEnded = true;
      outcome = decided ? *decided : Adjusted(outcome);
      changed.notify_all();
    }
    Finish(outcome);
  }

  // Cancels a device that shows no sign of life for the stall time, and gives up on one that
  // does not stop within the grace time after a cancel.
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!scanEnded) {
      if (cancelRequested || timedOut) {
        if (changed.wait_until(lock, stopAsked + limits.grace, [this] { return scanEnded; })) {
          return;
        }
        // The device does not let go: end with what it said, or as stopped.
        ScanOutcome outcome;
        outcome.status = timedOut ? ScanStatus::TimedOut : ScanStatus::Cancelled;
        if (decided) outcome = *decided;
        lock.unlock();
        Finish(outcome);
        return;
      }
      const Clock::time_point deadline = lastSign + limits.stall;
      changed.wait_until(lock, deadline);
      if (!scanEnded && !cancelRequested && Clock::now() >= lastSign + limits.stall) {
        timedOut = true;
        stopAsked = Clock::now();
        CancelDevice();
      }
    }
  }
};

ScanJob::ScanJob(ScanRequest request, ScanEvents events, ScanLimits limits)
    : state_(std::make_shared<State>()) {
  state_->request = std::move(request);
  state_->events = std::move(events);
  state_->limits = limits;
  state_->lastSign = Clock::now();
  // Both threads own the state: a thread stuck in a driver may outlive the job.
  std::thread([state = state_] { state->Scan(); }).detach();
  std::thread([state = state_] { state->Watch(); }).detach();
}

ScanJob::~ScanJob() {
  Cancel();
  Wait(state_->limits.grace + std::chrono::seconds(1));
}

void ScanJob::Cancel() {
  std::lock_guard<std::mutex> hold(state_->mutex);
  if (state_->scanEnded || state_->cancelRequested) return;
  state_->cancelRequested = true;
  if (!state_->timedOut) state_->stopAsked = Clock::now();
  state_->CancelDevice();
  state_->changed.notify_all();
}

bool ScanJob::Wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [this] { return state_->done; });
}

bool ScanJob::Finished() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->done;
}

ScanResult ScanAll(const ScanRequest& request, const std::function<void(int, int)>& progress,
                   int cancelFd, ScanLimits limits, const PageRowsHandler& rows) {
  auto result = std::make_shared<ScanResult>();
  ScanEvents events;
  events.progress = progress;
  events.rows = rows;
  events.page = [result](ScannedPage page) { result->pages.push_back(std::move(page)); };
  events.finished = [result](const ScanOutcome& outcome) { result->outcome = outcome; };
  ScanJob job(request, events, limits);
  while (!job.Wait(std::chrono::milliseconds(100))) {
    pollfd watch{cancelFd, POLLIN, 0};
    if (cancelFd >= 0 && poll(&watch, 1, 0) > 0) job.Cancel();
  }
  ScanResult done = *result;
  done.outcome.pages = static_cast<int>(done.pages.size());
  return done;
}

}  // namespace scanning
