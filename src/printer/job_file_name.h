#pragma once
#include <ctime>
#include <string>

namespace printer {

// The name a job gets in the spool folder: "job<id>-<UTC date>T<UTC time>" with ".ps" or ".pdf"
// by its content, and "-<n>" before the extension for the n-th retry when the name was taken
// (two jobs of one id in one second: a reinstalled server starting its ids again). Letters,
// digits, "-" and one dot only, so the editor can tell a job from the files its conversion
// leaves beside it.
std::string JobFileName(const std::string& jobId, std::time_t when, int retry, bool pdf);

// The largest retry number tried before giving up.
inline constexpr int kMaxNameRetries = 99;

}  // namespace printer
