#pragma once
// Multi-page fax TIFFs made in the test: one-bit, Group 4, min-is-white. Page k of n has the
// k-th of n horizontal bands black and the rest white, so a reader can tell the pages apart.
#include <tiffio.h>

#include <string>
#include <vector>

namespace test_support {

struct FaxPagesSpec {
  int pages = 3;
  uint32_t width = 1728;
  uint32_t height = 2292;
  float xDpi = 204;
  float yDpi = 196;
};

inline bool WriteFaxPages(const std::string& path, const FaxPagesSpec& spec = {}) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  std::vector<uint8_t> row((spec.width + 7) / 8);
  for (int page = 0; page < spec.pages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, spec.xDpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, spec.yDpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.height);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, spec.pages);
    const uint32_t top = spec.height * page / spec.pages;
    const uint32_t bottom = spec.height * (page + 1) / spec.pages;
    for (uint32_t y = 0; y < spec.height; ++y) {
      std::fill(row.begin(), row.end(), y >= top && y < bottom ? 0xff : 0x00);
      if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
        TIFFClose(tiff);
        return false;
      }
    }
    if (!TIFFWriteDirectory(tiff)) {
      TIFFClose(tiff);
      return false;
    }
  }
  TIFFClose(tiff);
  return true;
}

}  // namespace test_support
