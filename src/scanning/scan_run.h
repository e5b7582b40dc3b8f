#pragma once
#include <chrono>
#include <functional>

#include "scanning/sane_library.h"
#include "scanning/scan_types.h"

namespace scanning {

// What a scan tells whoever runs it, and asks it. Called on the scanning thread.
struct ScanHooks {
  std::function<void()> alive;              // the device did something (a read, a page start)
  std::function<void(SANE_Handle)> device;  // the open device, usable by sane_cancel; null
                                            // just before it is closed
  std::function<bool()> cancelled;          // stop at the next chance
  std::function<void(int page, int percent)> progress;  // page counts from 1
  // The first rows of a page while it comes in, for work that keeps pace with the device
  // (encoding it for a file): called again as more rows are read, the last time with every row
  // (just before `page`). Only for pages kept exactly as the device sends them (8-bit grey of
  // a known height); the view is valid during the call only, and shows the memory the page
  // will be handed over in.
  PageRowsHandler rows;
  std::function<void(ScannedPage)> page;            // a page scanned whole
  std::function<void(const ScanOutcome&)> decided;  // how the scan ends, told before the
                                                    // device is released (which may hang)
};

// Scans as `request` says, in one SANE session: the flatbed's one page, or every sheet of the
// feeder until it is empty. Each page is handed over whole once its last byte is read; a page
// cut short (cancel, error) is dropped. The device is cancelled and closed on every path.
// Blocks until then.
ScanOutcome RunScan(const ScanRequest& request, const ScanHooks& hooks,
                    std::chrono::milliseconds sessionWait);

}  // namespace scanning
