#pragma once
#include <optional>
#include <string>
#include <vector>

#include "scanning/device_choices.h"
#include "scanning/sane_library.h"
#include "scanning/scan_types.h"

namespace scanning {

// The status a SANE call ended with, as this program tells it; `detail` gets SANE's own text
// where that says more.
ScanStatus StatusOf(SANE_Status status);
ScanOutcome OutcomeOf(const SaneLibrary& sane, SANE_Status status, int pages = 0);
// The same for sane_open, where an invalid name means the device is not there.
ScanOutcome OpenOutcome(const SaneLibrary& sane, SANE_Status status);

// The options of an open device, looked up by their well-known names ("source", "mode",
// "depth", "resolution", "tl-x", ...). Descriptors are looked up afresh on every call, as
// setting one option may change the others.
class DeviceOptions {
 public:
  DeviceOptions(const SaneLibrary& sane, SANE_Handle handle) : sane_(sane), handle_(handle) {}

  // An active option's string list; empty when it has none.
  std::vector<std::string> Strings(const char* name) const;
  // An active integer option's word list; empty when it has none.
  std::vector<int> Ints(const char* name) const;
  // The "resolution" option's values (integer or fixed-point).
  ResolutionChoice Resolutions() const;
  // The largest value of an active millimetre option ("br-x"); nothing when it is missing.
  std::optional<double> MaxMm(const char* name) const { return RangeMm(name, true); }
  std::optional<double> MinMm(const char* name) const { return RangeMm(name, false); }
  // An active option's value as a number (integer or fixed-point).
  std::optional<double> Number(const char* name) const;

  // Set an option that the software may set; false when it is missing, inactive or refused.
  bool SetString(const char* name, const std::string& value);
  bool SetNumber(const char* name, double value);

 private:
  std::optional<double> RangeMm(const char* name, bool max) const;
  const SANE_Option_Descriptor* Find(const char* name, int* index) const;

  const SaneLibrary& sane_;
  SANE_Handle handle_;
};

// What the device offers, from its options.
Capabilities ReadCapabilities(const DeviceOptions& options);

// What a request became on the device.
struct AppliedRequest {
  ModePlan plan;
  int dpi = kDefaultDpi;
};

// Sets source, mode, depth, resolution and an A4 area (the device's largest where smaller).
// False with the outcome (Unsupported and what) when the device cannot give what is asked.
bool ApplyRequest(DeviceOptions& options, const ScanRequest& request, AppliedRequest* applied,
                  ScanOutcome* refusal);

}  // namespace scanning
