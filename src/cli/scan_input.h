#pragma once
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "scanning/scan_types.h"

// The scanner options that `scan` and `send --scan` share, and the scan itself.

namespace cli {

// -d/--device, --source, --mode, --resolution.
std::vector<OptionSpec> ScanOptionSpecs();
// Whether any of them was given.
bool HasScanOptions(const ParsedArgs& parsed);

// The request the options describe (the device may still be ""); false with the usage error
// in `error`.
bool ScanRequestFromArgs(const ParsedArgs& parsed, scanning::ScanRequest* request,
                         std::string* error);

// Scans as `request` says (without a device, the first scanner found), cancelled by a signal.
// The pages scanned whole are in `pages` even when the scan then failed; false after the reason
// went to stderr. `rows` sees each page while it comes in (scanning::ScanEvents::rows).
bool ScanFromCommandLine(const std::string& command, scanning::ScanRequest request,
                         std::vector<scanning::ScannedPage>* pages,
                         const scanning::PageRowsHandler& rows = {});

}  // namespace cli
