// Reading the written fax back: the page the editor shows is decoded from the file itself.
#include <tiffio.h>

#include <array>
#include <cstring>
#include <memory>

#include "sending/fax_tiff_writer_stages.h"

namespace sending {
namespace {

// A nonzero return tells libtiff the message is handled, so the process-wide handlers are not
// called as well.
int QuietTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The handlers apply to this handle alone, leaving other libtiff use in the process unchanged. The
// options may be freed once the file is open, because libtiff copies what it needs. A failed open
// gives an empty pointer, for which TIFFClose is not called.
std::unique_ptr<TIFF, TiffCloser> OpenForReading(const std::string& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffMessage, nullptr);
  TIFF* tiff = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  return std::unique_ptr<TIFF, TiffCloser>(tiff);
}

// The 24 bytes of blue-green-red that one packed byte stands for: a set bit (min-is-black) is
// white 255, a clear bit black 0, the most significant bit first.
using Expansion = std::array<std::array<uint8_t, 24>, 256>;

const Expansion& ExpansionTable() {
  // Built on first use, and only once even when two page threads arrive together; after that it is
  // only read.
  static const Expansion table = [] {
    Expansion t{};
    for (int byte = 0; byte < 256; ++byte) {
      for (int k = 0; k < 8; ++k) {
        const uint8_t v = (byte >> (7 - k)) & 1 ? 255 : 0;
        t[byte][3 * k] = t[byte][3 * k + 1] = t[byte][3 * k + 2] = v;
      }
    }
    return t;
  }();
  return table;
}

void ExpandRow(const uint8_t* bits, int width, uint8_t* bgr) {
  const Expansion& table = ExpansionTable();
  const int whole = width / 8;
  for (int b = 0; b < whole; ++b) std::memcpy(bgr + 24 * b, table[bits[b]].data(), 24);
  // Width 1686 leaves 6 pixels after 210 whole bytes, so 18 bytes are copied; all 24 would run
  // past the row's end.
  if (width % 8) std::memcpy(bgr + 24 * whole, table[bits[whole]].data(), 3 * (width % 8));
}

// The first width bits of two rows agree.
bool SameBits(const uint8_t* a, const uint8_t* b, int width) {
  const int whole = width / 8;
  if (std::memcmp(a, b, whole) != 0) return false;
  if (width % 8 == 0) return true;
  // With 6 pixels left, 0xFF00 >> 6 is 0x3FC, cut to 0xFC: the top six bits count and the padding
  // is ignored.
  const uint8_t mask = static_cast<uint8_t>(0xFF00 >> (width % 8));
  return ((a[whole] ^ b[whole]) & mask) == 0;
}

}  // namespace

bool ReadFaxTiffBack(const std::string& path, const std::vector<uint8_t>& packed, int width,
                     int height, cv::Mat& page, int directory, int directories) {
  const auto tiff = OpenForReading(path);
  if (!tiff || directory < 0 || directory >= directories) return false;
  // A newly opened file already stands at directory 0.
  if (directory > 0 && TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(directory)) != 1) {
    return false;
  }
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, samples = 0, photometric = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
    return false;
  }
  // The scanline size check also keeps each read within the row buffer below, as (width + 7) / 8
  // never exceeds width / 8 + 1.
  if (w != uint32_t(width) || h != uint32_t(height) || bits != 1 || samples != 1 ||
      photometric != PHOTOMETRIC_MINISBLACK || TIFFScanlineSize(tiff.get()) != (width + 7) / 8) {
    return false;
  }
  // The file's last directory is counted once, by the reader of the last page.
  if (directory == directories - 1 &&
      TIFFNumberOfDirectories(tiff.get()) != static_cast<tdir_t>(directories)) {
    return false;
  }
  page.create(height, width, CV_8UC3);
  // The stride of the packed rows, which can exceed the file's: 1688 pixels take 211 bytes in the
  // TIFF but 212 here.
  const size_t rowBytes = static_cast<size_t>(width) / 8 + 1;
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    // Group 4 codes a row against the one above it, so rows are read in order. On a mismatch the
    // page keeps the rows already expanded.
    if (TIFFReadScanline(tiff.get(), row.data(), static_cast<uint32_t>(y), 0) != 1 ||
        !SameBits(row.data(), packed.data() + rowBytes * y, width)) {
      return false;
    }
    ExpandRow(row.data(), width, page.ptr<uint8_t>(y));
  }
  return true;
}

}  // namespace sending
