#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "scanning/scan_types.h"
#include "scanning/scanner_list.h"

namespace scanning {

struct ScanLimits {
  // No sign of life from the device for this long (no data, no page started): it hangs, and
  // the scan is cancelled as timed out. Long enough for a lamp to warm up.
  std::chrono::milliseconds stall{60000};
  // After a cancel, how long the device may take to stop before it is given up (its thread
  // is left to end whenever the driver returns; the scan is reported ended at once).
  std::chrono::milliseconds grace{5000};
  // How long to wait for an earlier scan or device list to leave SANE.
  std::chrono::milliseconds sessionWait = kSessionWait;
};

// Called on the job's threads, one at a time, never after `finished`: keep them short (hand
// the work to your own thread). `finished` comes exactly once, last. An event may Cancel the
// job, but must not wait for it.
struct ScanEvents {
  std::function<void(int page, int percent)> progress;
  // As ScanHooks::rows: a page's first rows while it comes in (on the scanning thread, so the
  // work must keep pace with the device; the view is valid during the call only).
  PageRowsHandler rows;
  std::function<void(ScannedPage page)> page;
  std::function<void(const ScanOutcome& outcome)> finished;
};

// A scan on a thread of its own, watched by a second thread for a device that hangs.
// Starts at construction.
class ScanJob {
 public:
  ScanJob(ScanRequest request, ScanEvents events, ScanLimits limits = {});
  // Cancels, then waits (at most the grace time) for the end: the device is released.
  ~ScanJob();
  ScanJob(const ScanJob&) = delete;
  ScanJob& operator=(const ScanJob&) = delete;

  // Stops the scan at once (sane_cancel from this thread): the page under way is dropped,
  // pages handed over before stay. Any thread; more than once is harmless.
  void Cancel();
  // Waits until `finished` was called; false when `limit` passed first.
  bool Wait(std::chrono::milliseconds limit);
  bool Finished() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A whole scan on the calling thread (with the job's watchdog), for the command line: the
// pages in order, and how it ended. `cancelFd`, when not -1, cancels the scan once readable.
// `rows` is ScanEvents::rows.
struct ScanResult {
  ScanOutcome outcome;
  std::vector<ScannedPage> pages;
};
ScanResult ScanAll(const ScanRequest& request, const std::function<void(int, int)>& progress,
                   int cancelFd = -1, ScanLimits limits = {}, const PageRowsHandler& rows = {});

}  // namespace scanning
