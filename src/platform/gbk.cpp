#include "platform/gbk.h"

#include "platform/iconv_text.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// Windows code page 936 as glibc names it (GBK plus the euro sign at 0x80).
constexpr const char* kGbk = "CP936";

}  // namespace

std::string GbkToUtf8(const std::string& gbk) {
  return ConvertReplacing("UTF-8", kGbk, gbk, "\xEF\xBF\xBD", false);
}

std::string Utf8ToGbk(const std::string& utf8) {
  return ConvertReplacing(kGbk, "UTF-8", utf8, "?", true);
}

std::string TruncateToGbkBytes(const std::string& utf8, size_t maxBytes) {
  // ASCII is one byte in both encodings; only look at the rest character by character.
  size_t used = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t len = Utf8LetterBytes(std::string_view(utf8).substr(i));
    size_t gbkLen = len == 1 ? 1 : Utf8ToGbk(utf8.substr(i, len)).size();
    if (used + gbkLen > maxBytes) break;
    used += gbkLen;
    i += len;
  }
  return utf8.substr(0, i);
}

}  // namespace platform
