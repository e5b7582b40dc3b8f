#pragma once
#include <string>

#include "scanning/scan_types.h"

namespace scanning {

// What the scan dialog was last set to, kept per user in
// $XDG_CONFIG_HOME/varnel/scanner.ini (~/.config/varnel/scanner.ini).
struct ScanChoices {
  std::string device;  // "" before the first scan
  Source source = Source::Flatbed;
  Mode mode = Mode::Grey;
  int dpi = kDefaultDpi;
};

std::string ScanChoicesFile();
// The choices stored in `path`; the defaults for what is missing or unreadable.
ScanChoices LoadScanChoices(const std::string& path = ScanChoicesFile());
// False when the file cannot be written.
bool SaveScanChoices(const ScanChoices& choices, const std::string& path = ScanChoicesFile());

}  // namespace scanning
