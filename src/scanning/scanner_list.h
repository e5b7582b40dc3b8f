#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "scanning/scan_types.h"

// Looking for scanners and at what one offers. Each call is a SANE session of its own and
// blocks while the backends look (a network backend may take seconds): run it on a worker.

namespace scanning {

inline constexpr std::chrono::milliseconds kSessionWait{5000};

struct ScannerList {
  ScanOutcome outcome;  // NoScanner when none was found
  std::vector<ScannerInfo> scanners;
};
ScannerList ListScanners(std::chrono::milliseconds wait = kSessionWait);

struct ScannerCapabilities {
  ScanOutcome outcome;
  Capabilities capabilities;
};
// Opens `device`, reads its options and releases it.
ScannerCapabilities ReadScannerCapabilities(const std::string& device,
                                            std::chrono::milliseconds wait = kSessionWait);

}  // namespace scanning
