#pragma once
#include <string>
#include <string_view>

namespace platform {

// UTF-16 little-endian (no byte-order mark) to UTF-8 through iconv, strictly: returns false
// and leaves `utf8` empty when the input is not whole UTF-16 (an odd byte count, an unpaired
// surrogate). A U+0000 in the input is kept; callers cut at the terminator first.
bool Utf16LeToUtf8(std::string_view utf16le, std::string& utf8);

// UTF-8 to UTF-16 little-endian without a byte-order mark; false on input that is not UTF-8.
bool Utf8ToUtf16Le(std::string_view utf8, std::string& utf16le);

}  // namespace platform
