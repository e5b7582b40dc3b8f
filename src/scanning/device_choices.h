#pragma once
#include <optional>
#include <string>
#include <vector>

#include "scanning/scan_types.h"

// How the user's choices map onto what a device names: pure functions over the texts and
// numbers its options list, so they are tested without a device.

namespace scanning {

// The kind of source a device's "source" value names ("Flatbed", "ADF", "Automatic Document
// Feeder", "ADF Duplex", ...); nothing for sources we do not scan from (film, transparency).
std::optional<Source> SourceOfName(const std::string& deviceName);

// The device's "source" value for `source`: the first of `deviceNames` of that kind; "" when
// there is none.
std::string DeviceSourceName(Source source, const std::vector<std::string>& deviceNames);

// How a mode is had from a device: the device's "mode" value ("" to leave it), the "depth" to
// set (0 to leave it), and what is done to the frames afterwards.
struct ModePlan {
  std::string deviceMode;
  int depth = 0;
  bool possible = true;
};
// `deviceModes` is the device's "mode" list (empty: it has no such option), `depths` its
// "depth" list (empty: none). Lineart falls back to grey at depth 1, then to grey (or colour)
// made black and white here; grey falls back to colour made grey here.
ModePlan PlanMode(Mode mode, const std::vector<std::string>& deviceModes,
                  const std::vector<int>& depths);

// The modes `PlanMode` can give from such a device, in the order Colour, Grey, Lineart.
std::vector<Mode> OfferedModes(const std::vector<std::string>& deviceModes,
                               const std::vector<int>& depths);

// A device's resolutions: a list of values, or a range with a step (step 0: any value).
struct ResolutionChoice {
  std::vector<int> list;
  int min = 0;
  int max = 0;
  int step = 0;
  bool IsRange() const { return list.empty(); }
};

// The resolutions to offer the user, ascending: the list itself, or the usual values (75 ...
// 1200 dpi) inside a range, each on its step.
std::vector<int> OfferedResolutions(const ResolutionChoice& choice);

// The resolution to ask for `wanted`: the nearest the device has (of two as near, the higher).
int NearestResolution(const ResolutionChoice& choice, int wanted);

}  // namespace scanning
