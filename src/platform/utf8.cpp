#include "platform/utf8.h"

#include "platform/iconv_text.h"

namespace platform {
namespace {
// U+FFFD as UTF-16LE.
constexpr std::string_view kReplacementCharacter = "\xFD\xFF";
}  // namespace

// By way of UTF-16: glibc's UTF-8 reader takes values past U+10FFFF, which UTF-16 cannot hold.
bool IsUtf8(std::string_view text) {
  std::string utf16;
  return ConvertStrict("UTF-16LE", "UTF-8", text, utf16);
}

std::string ValidUtf8(std::string_view text) {
  const std::string utf16 =
      ConvertReplacing("UTF-16LE", "UTF-8", text, kReplacementCharacter, true);
  std::string utf8;
  ConvertStrict("UTF-8", "UTF-16LE", utf16, utf8);
  return utf8;
}

size_t Utf8LetterBytes(std::string_view rest) {
  if (rest.empty()) return 0;
  const auto lead = static_cast<unsigned char>(rest[0]);
  const size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < announced && n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

}  // namespace platform
