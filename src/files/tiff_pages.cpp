/*
 * Decodes a whole TIFF into pages in memory, or gives none at all. ReadTiffPages walks the
 * directories in file order; for each, ReadDirectory checks the size, allocates the picture, picks
 * the plain row reader or the RGBA one, and adds the resolution. The helpers work on the handle's
 * current directory, so a page must be read in full before the loop moves the handle on. A failure
 * or a cancel drops the pages decoded so far, so a caller does not take part of a document for the
 * whole.
 */
#include "files/tiff_pages.h"

#include <tiffio.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "files/image_header.h"
#include "platform/tiff_open.h"

namespace files {

namespace {

constexpr int kDefaultDpi = 200;

std::string PageText(int index) { return "第" + std::to_string(index + 1) + "页"; }

// The resolution tags in dots per inch; a missing or unusable value gives the default.
void ReadResolution(TIFF* tiff, DocumentPage* page) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  const float scale = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
  // Rounds to the nearest whole dpi: 78.74 per centimetre is 199.9996 per inch and gives 200,
  // where a bare cast would give 199. The range test also sends NaN to the default and keeps the
  // cast within an int.
  auto dpi = [&](float value) {
    const float inch = value * scale;
    return inch >= 1.0f && inch < 100000.0f ? static_cast<int>(inch + 0.5f) : kDefaultDpi;
  };
  // Each axis falls back on its own, so one may be the default while the other keeps its tag.
  page->dpiX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1 ? dpi(x) : kDefaultDpi;
  page->dpiY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1 ? dpi(y) : kDefaultDpi;
}

// One-bit or 8-bit grey in strips, top-left first: read row by row as grey.
bool ReadGreyRows(TIFF* tiff, uint16_t bits, bool minIsWhite, cv::Mat* grey) {
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
  for (int y = 0; y < grey->rows; ++y) {
    // Rows are asked for in rising order, as compressed strips can only be decoded forwards.
    if (TIFFReadScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
    uchar* out = grey->ptr<uchar>(y);
    for (int x = 0; x < grey->cols; ++x) {
      uint8_t value =
          bits == 1 ? ((row[x >> 3] & (0x80u >> (x & 7))) ? 255 : 0) : row[static_cast<size_t>(x)];
      // Black comes out as 0 either way: in a min-is-white page a clear bit gives 0 above and 255
      // here. At x = 10 the bit tested is 0x80 >> 2 = 0x20 of row[1].
      out[x] = minIsWhite ? static_cast<uint8_t>(255 - value) : value;
    }
  }
  return true;
}

// Anything else through libtiff's RGBA reader, which knows every photometric it can show.
bool ReadRgba(TIFF* tiff, bool grey, cv::Mat* page) {
  // A newly made Mat of this size has no gaps between rows, which the reader needs because it
  // fills one unbroken raster.
  cv::Mat rgba(page->rows, page->cols, CV_8UC4);
  if (!TIFFReadRGBAImageOriented(tiff, static_cast<uint32_t>(page->cols),
                                 static_cast<uint32_t>(page->rows), rgba.ptr<uint32_t>(),
                                 ORIENTATION_TOPLEFT, 0)) {
    return false;
  }
  // Each pixel is a uint32 with R in the low byte: byte order R, G, B, A on little-endian.
  cv::Mat bgr;
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  if (grey) {
    cv::cvtColor(bgr, *page, cv::COLOR_BGR2GRAY);
  } else {
    *page = bgr;
  }
  return true;
}

// Fills `page` from the current directory. On failure `why` holds only the reason; the caller puts
// the page number before it.
bool ReadDirectory(TIFF* tiff, DocumentPage* page, std::string* why) {
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0) {
    *why = "图像尺寸无效";
    return false;
  }
  // Checked before the picture is allocated, so a header that claims a huge size costs no memory.
  if (width >= kMaxImageSide || height >= kMaxImageSide) {
    *why = "图像过大（" + std::to_string(width) + "×" + std::to_string(height) + "）";
    return false;
  }
  // These values stand where a tag is missing; photometric is read without libtiff's defaults, so
  // it then stays min-is-white.
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  const bool grey = samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK ||
                                     photometric == PHOTOMETRIC_MINISWHITE);
  // Both readers take their row and column counts from this picture, so it must be sized before
  // either runs.
  page->image.create(static_cast<int>(height), static_cast<int>(width), grey ? CV_8UC1 : CV_8UC3);
  bool read;
  // Scanline reading does not work on tiles and returns rows as stored, so tiled or turned pages
  // take the other branch.
  if (grey && (bits == 1 || bits == 8) && !TIFFIsTiled(tiff) &&
      orientation == ORIENTATION_TOPLEFT) {
    read = ReadGreyRows(tiff, bits, photometric == PHOTOMETRIC_MINISWHITE, &page->image);
  } else {
    read = ReadRgba(tiff, grey, &page->image);
  }
  if (!read) {
    *why = "图像数据已损坏，或是不支持的TIFF格式";
    return false;
  }
  ReadResolution(tiff, page);
  return true;
}

}  // namespace

DocumentRead ReadTiffPages(const std::string& path, const PageProgress& progress) {
  DocumentRead result;
  platform::TiffHandle tiff = platform::OpenTiffQuietly(path);
  if (!tiff) {
    result.error = "打开TIFF文件失败：文件不存在、无法读取、已损坏，或不是TIFF文件";
    return result;
  }
  const int count = TIFFNumberOfDirectories(tiff.get());
  for (int index = 0;; ++index) {
    DocumentPage page;
    std::string why;
    if (!ReadDirectory(tiff.get(), &page, &why)) {
      result.pages.clear();
      result.error = "打开TIFF文件失败：" + PageText(index) + why;
      return result;
    }
    result.pages.push_back(std::move(page));
    // The total is never reported below the pages already read. A refusal after the last page
    // still cancels, since this comes before the end test.
    if (progress && !progress(index + 1, std::max(count, index + 1))) {
      result.pages.clear();
      result.cancelled = true;
      return result;
    }
    if (TIFFLastDirectory(tiff.get())) break;
    // Another directory is named: one that cannot be read is a damaged file, not the end.
    if (!TIFFReadDirectory(tiff.get())) {
      result.pages.clear();
      // The directory that failed is the one after `index`: with index 1, two pages are read and
      // the message names page 3.
      result.error = "打开TIFF文件失败：" + PageText(index + 1) + "已损坏";
      return result;
    }
  }
  return result;
}

}  // namespace files
