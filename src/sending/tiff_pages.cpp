/*
 * Counts the pages of a TIFF and decodes one of them into a QImage. Each call opens the file anew
 * through its own handle, so nothing is kept between calls and pages may be asked for in any
 * order. A read checks the index, then the size, and only then allocates and decodes.
 */
#include "sending/tiff_pages.h"

#include <tiffio.h>

#include <memory>
#include <vector>

#include "platform/tiff_open.h"

namespace sending {
namespace {

using platform::OpenTiffQuietly;
using platform::TiffHandle;

// The resolution in dots per inch (centimetre units converted); 0 when unnamed.
void ReadResolution(TIFF* tiff, TiffPage& page) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Dots per centimetre times 2.54 gives dots per inch: 100 per centimetre becomes 254.
  const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1 && x > 0) page.xDpi = x * perInch;
  if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1 && y > 0) page.yDpi = y * perInch;
}

}  // namespace

int TiffPageCount(const std::string& path) {
  TiffHandle tiff = OpenTiffQuietly(path);
  return tiff ? static_cast<int>(TIFFNumberOfDirectories(tiff.get())) : 0;
}

bool ReadTiffPage(const std::string& path, int index, TiffPage& page, std::string& error) {
  // Clears what an earlier call left, so a failed read hands back a null image.
  page = TiffPage{};
  TiffHandle tiff = OpenTiffQuietly(path);
  if (!tiff) {
    error = "无法读取传真文件";
    return false;
  }
  if (index < 0 || TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(index)) != 1) {
    error = "传真文件没有这一页";
    return false;
  }
  uint32_t width = 0, height = 0;
  uint16_t samples = 1;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (width == 0 || height == 0 || static_cast<long long>(width) * height > kMaxTiffPagePixels) {
    error = "传真页面的大小无效";
    return false;
  }
  // libtiff turns every photometric kind (bilevel fax pages included) into ABGR pixels.
  std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
  // Top-left orientation makes raster row y the image's row y. The final 0 lets libtiff carry on
  // past decoding errors, so a partly damaged page can still be shown.
  if (TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0) !=
      1) {
    error = "传真页面无法解码";
    return false;
  }
  const bool grey = samples == 1;
  QImage image(static_cast<int>(width), static_cast<int>(height),
               grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
  if (image.isNull()) {
    error = "内存不足，无法显示传真页面";
    return false;
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* in = raster.data() + static_cast<size_t>(y) * width;
    // Ask for each row's start: QImage pads rows to four bytes (1729 grey pixels take 1732), while
    // the raster is packed.
    uchar* out = image.scanLine(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = in[x];
      if (grey) {
        out[x] = static_cast<uchar>(TIFFGetR(p));
      } else {
        // libtiff keeps red in the lowest byte and QRgb keeps blue there, so the pixel must be
        // repacked.
        reinterpret_cast<QRgb*>(out)[x] = qRgb(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p));
      }
    }
  }
  page.image = std::move(image);
  ReadResolution(tiff.get(), page);
  return true;
}

}  // namespace sending
