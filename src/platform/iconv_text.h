#pragma once
#include <string>
#include <string_view>

// Text conversions through iconv, shared by the encodings the program speaks (UTF-16, GBK,
// UTF-8 itself).

namespace platform {

// Converts all of `in`; false, with `out` empty, at the first sequence that does not convert
// or at a truncated one at the end (no replacement: a path that does not convert must not name
// another file). False as well when iconv does not know one of the encodings.
bool ConvertStrict(const char* to, const char* from, std::string_view in, std::string& out);

// Converts `in`, replacing each sequence that does not convert by `replacement` and going on:
// one byte is skipped, or, when the input is UTF-8 (`inputIsUtf8`), the lead byte with the
// continuation bytes that follow it, so one broken letter costs one replacement. `in` itself
// when iconv does not know one of the encodings.
std::string ConvertReplacing(const char* to, const char* from, std::string_view in,
                             std::string_view replacement, bool inputIsUtf8);

}  // namespace platform
