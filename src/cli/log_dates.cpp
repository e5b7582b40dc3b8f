/*
 * Converts between the dates typed or shown on the command line and seconds since 1970. Both
 * directions use the process's time zone, except the "@" form, which is taken as plain seconds.
 */
#include "cli/log_dates.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace cli {

std::optional<int64_t> ParseSince(const std::string& text) {
  if (text.size() > 1 && text[0] == '@') {
    char* end = nullptr;
    const long long seconds = std::strtoll(text.c_str() + 1, &end, 10);
    // Anything left after the digits refuses the text: "@12x" stops at "x".
    if (*end != '\0' || seconds < 0) return std::nullopt;
    return seconds;
  }
  static const std::regex form(R"((\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  // Groups that took no part in the match count as 0, so a bare date means midnight.
  auto number = [&m](int i) { return m[i].matched ? std::atoi(m[i].str().c_str()) : 0; };
  std::tm local{};
  local.tm_year = number(1) - 1900;
  local.tm_mon = number(2) - 1;
  local.tm_mday = number(3);
  local.tm_hour = number(4);
  local.tm_min = number(5);
  local.tm_sec = number(6);
  // -1 lets mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  // Kept because mktime rewrites its argument; comparing the two shows whether the date was moved.
  const std::tm asked = local;
  const time_t seconds = std::mktime(&local);
  // mktime moves impossible dates on (February 30th becomes March 2nd): refuse those.
  if (seconds == static_cast<time_t>(-1) || local.tm_mday != asked.tm_mday ||
      local.tm_mon != asked.tm_mon || asked.tm_hour > 23 || asked.tm_min > 59 ||
      asked.tm_sec > 59) {
    return std::nullopt;
  }
  return static_cast<int64_t>(seconds);
}

std::string FormatLocalTime(int64_t seconds) {
  const time_t value = static_cast<time_t>(seconds);
  std::tm local{};
  localtime_r(&value, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace cli
