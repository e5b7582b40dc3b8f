/*
 * Lists the scanners SANE finds and reads what a single one offers. Both calls open a session for
 * themselves, take the library from it and return early with an outcome when a step fails. On
 * success the outcome keeps its default, Done, and the results are plain copies that outlive the
 * session.
 */
#include "scanning/scanner_list.h"

#include "scanning/sane_device.h"
#include "scanning/sane_session.h"

namespace scanning {

ScannerList ListScanners(std::chrono::milliseconds wait) {
  ScannerList result;
  SaneSession session(wait);
  const SaneLibrary* sane = session.Library();
  if (!sane) {
    result.outcome = session.Failure();
    return result;
  }
  const SANE_Device** devices = nullptr;
  // SANE_FALSE asks for network devices too, not just local ones. The array belongs to SANE, so
  // its strings are copied while the session is still open.
  const SANE_Status status = sane->get_devices(&devices, SANE_FALSE);
  if (status != SANE_STATUS_GOOD) {
    result.outcome = OutcomeOf(*sane, status);
    return result;
  }
  for (const SANE_Device** device = devices; device && *device; ++device) {
    const SANE_Device& d = **device;
    if (!d.name) continue;
    result.scanners.push_back(
        {d.name, d.vendor ? d.vendor : "", d.model ? d.model : "", d.type ? d.type : ""});
  }
  // Also reached when the list held only entries without a name, since those were skipped.
  if (result.scanners.empty()) result.outcome.status = ScanStatus::NoScanner;
  return result;
}

ScannerCapabilities ReadScannerCapabilities(const std::string& device,
                                            std::chrono::milliseconds wait) {
  ScannerCapabilities result;
  SaneSession session(wait);
  const SaneLibrary* sane = session.Library();
  if (!sane) {
    result.outcome = session.Failure();
    return result;
  }
  SANE_Handle handle = nullptr;
  const SANE_Status status = sane->open(device.c_str(), &handle);
  if (status != SANE_STATUS_GOOD) {
    result.outcome = OpenOutcome(*sane, status);
    return result;
  }
  // The options object is a temporary, gone before the handle it uses is closed.
  result.capabilities = ReadCapabilities(DeviceOptions(*sane, handle));
  sane->close(handle);
  return result;
}

}  // namespace scanning
