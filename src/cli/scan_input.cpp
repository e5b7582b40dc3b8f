/*
 * Turns scanner options into a scan request and runs it, so the commands that scan share one set
 * of rules. One option table serves both the parser and the test for whether an option was given,
 * so an addition there reaches both. Callers parse, build the request and then scan; bad values
 * are thus usage errors found before a scanner is contacted.
 */
#include "cli/scan_input.h"

#include <cstdlib>

#include "cli/cli_output.h"
#include "cli/signal_watch.h"
#include "scanning/scan_job.h"
#include "scanning/scanner_list.h"

namespace cli {

std::vector<OptionSpec> ScanOptionSpecs() {
  return {{"-d", "--device", true},
          {"", "--source", true},
          {"", "--mode", true},
          {"", "--resolution", true}};
}

bool HasScanOptions(const ParsedArgs& parsed) {
  for (const OptionSpec& spec : ScanOptionSpecs()) {
    if (parsed.Has(spec.longName)) return true;
  }
  return false;
}

// Source, mode and resolution keep the request's own defaults unless given. After false the
// request may be partly filled.
bool ScanRequestFromArgs(const ParsedArgs& parsed, scanning::ScanRequest* request,
                         std::string* error) {
  request->device = parsed.Value("--device");
  if (parsed.Has("--source") &&
      !scanning::ParseSource(parsed.Value("--source"), &request->source)) {
    *error = "来源只能是 flatbed、adf 或 duplex：" + parsed.Value("--source");
    return false;
  }
  if (parsed.Has("--mode") && !scanning::ParseMode(parsed.Value("--mode"), &request->mode)) {
    *error = "模式只能是 color、gray 或 lineart：" + parsed.Value("--mode");
    return false;
  }
  if (parsed.Has("--resolution")) {
    const std::string text = parsed.Value("--resolution");
    char* end = nullptr;
    // The end pointer refuses trailing text such as "300dpi". A number too large for long comes
    // back as the largest long, which the 19200 limit then refuses, so the cast to int below loses
    // nothing.
    const long dpi = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || dpi < 1 || dpi > 19200) {
      *error = "分辨率应是 1 到 19200 之间的整数：" + text;
      return false;
    }
    request->dpi = static_cast<int>(dpi);
  }
  return true;
}

bool ScanFromCommandLine(const std::string& command, scanning::ScanRequest request,
                         std::vector<scanning::ScannedPage>* pages,
                         const scanning::PageRowsHandler& rows) {
  if (request.device.empty()) {
    const scanning::ScannerList found = scanning::ListScanners();
    if (!found.outcome.Ok()) {
      PrintError(command, scanning::OutcomeText(found.outcome));
      return false;
    }
    request.device = found.scanners.front().name;
  }
  // The pages are handed over before the outcome is tested: if page 4 jams, the caller still gets
  // pages 1 to 3.
  scanning::ScanResult scanned = scanning::ScanAll(request, {}, CancelFd(), {}, rows);
  *pages = std::move(scanned.pages);
  if (scanned.outcome.Ok()) return true;
  PrintError(command, scanning::OutcomeText(scanned.outcome));
  return false;
}

}  // namespace cli
