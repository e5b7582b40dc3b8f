#pragma once
#include <string>
#include <string_view>

// Checks of text that comes from outside (job options, file names) before it goes where only
// UTF-8 may: mail headers, the send log. Through iconv, so the rules are the C library's:
// overlong forms, surrogates and values past U+10FFFF are not UTF-8.

namespace platform {

// Whether every byte of `text` belongs to a whole, well-formed UTF-8 letter.
bool IsUtf8(std::string_view text);

// `text` with each broken letter (a stray or truncated sequence) replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// The bytes of the UTF-8 letter `rest` begins with: the lead byte and the continuation bytes
// after it, as many as the lead byte announces and `rest` holds (1 for a stray byte; 0 for an
// empty `rest`).
size_t Utf8LetterBytes(std::string_view rest);

}  // namespace platform
