#include "platform/utf16.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// Converts all of `in`; false at the first sequence that does not convert or at a truncated
// one at the end (no replacement: a path that does not convert must not name another file).
bool ConvertStrict(const char* to, const char* from, std::string_view in, std::string& out) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace

bool Utf16LeToUtf8(std::string_view utf16le, std::string& utf8) {
  if (utf16le.size() % 2 != 0) {
    utf8.clear();
    return false;
  }
  return ConvertStrict("UTF-8", "UTF-16LE", utf16le, utf8);
}

bool Utf8ToUtf16Le(std::string_view utf8, std::string& utf16le) {
  return ConvertStrict("UTF-16LE", "UTF-8", utf8, utf16le);
}

}  // namespace platform
