#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// A --since DATE in local time: "YYYY-MM-DD" (its midnight), "YYYY-MM-DD HH:MM",
// "YYYY-MM-DD HH:MM:SS" (a "T" may stand for the blank), or "@SECONDS" since 1970 UTC.
// Seconds since 1970 UTC; nothing for any other text or an impossible date.
std::optional<int64_t> ParseSince(const std::string& text);

// Seconds since 1970 UTC as local time "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime(int64_t seconds);

}  // namespace cli
