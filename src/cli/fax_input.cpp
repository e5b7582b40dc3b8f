/*
 * Sorts an input file by its first bytes. ClassifyInput rules out missing, special and unreadable
 * files, then compares up to eight leading bytes with known signatures. A TIFF signature alone
 * does not decide: IsFaxTiff walks its pages to separate a ready fax from an ordinary image.
 */
#include "cli/fax_input.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fstream>

#include "cli/cli_output.h"
#include "platform/file_error_text.h"

namespace cli {
namespace {

bool StartsWith(const std::string& bytes, const char* prefix, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

// Swallows libtiff's messages; returning 1 marks them as handled. It is set for this one handle
// only, not for the whole process.
int QuietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

bool IsFaxTiff(const std::string& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiff, nullptr);
  TIFF* tiff = TIFFOpenExt(path.c_str(), "rc", options);
  TIFFOpenOptionsFree(options);
  if (!tiff) return false;
  bool fax = true;
  // Visits pages until one fails the test: a fax whose third page is greyscale counts as no fax.
  // Tags a page leaves out are read as their TIFF defaults.
  do {
    uint16_t bits = 0, samples = 0, compression = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (bits != 1 || samples != 1 ||
        (compression != COMPRESSION_CCITTFAX3 && compression != COMPRESSION_CCITTFAX4)) {
      fax = false;
    }
  } while (fax && TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return fax;
}

InputCheck ClassifyInput(const std::string& path) {
  InputCheck check;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    check.kind = errno == ENOENT || errno == ENOTDIR ? InputKind::Missing : InputKind::Unreadable;
    check.reason = platform::FileErrorText(errno);
    return check;
  }
  if (!S_ISREG(st.st_mode)) {
    check.kind = InputKind::Unreadable;
    check.reason = "不是普通文件";
    return check;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    check.kind = InputKind::Unreadable;
    // A stream need not set errno when it fails to open, so EACCES stands in for 0.
    check.reason = platform::FileErrorText(errno ? errno : EACCES);
    return check;
  }
  char head[8] = {};
  in.read(head, sizeof head);
  // Only the bytes really read are kept; an empty or very short file matches no signature and ends
  // as Other.
  const std::string bytes(head, static_cast<size_t>(in.gcount()));
  if (StartsWith(bytes, "%!", 2) || StartsWith(bytes, "%PDF", 4)) {
    check.kind = InputKind::Document;
  } else if (StartsWith(bytes, "II*\0", 4) || StartsWith(bytes, "MM\0*", 4)) {
    check.kind = IsFaxTiff(path) ? InputKind::FaxTiff : InputKind::Image;
  } else if (StartsWith(bytes, "\xFF\xD8\xFF", 3) || StartsWith(bytes, "\x89PNG", 4) ||
             StartsWith(bytes, "BM", 2)) {
    check.kind = InputKind::Image;
  } else {
    check.kind = InputKind::Other;
  }
  return check;
}

}  // namespace cli
