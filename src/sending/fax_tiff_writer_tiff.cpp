// The fax TIFF itself: fixed tags, one strip, Group 4, scan line by scan line.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "sending/fax_tiff_writer.h"
#include "sending/fax_tiff_writer_stages.h"

namespace sending {
namespace {

// libtiff messages are not for the user; a failed call is reported through its result.
int QuietTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens a new file for libtiff: O_EXCL and O_NOFOLLOW, so a link planted under the name cannot
// redirect the write. libtiff owns the descriptor once TIFFFdOpenExt succeeded.
TiffHandle CreateTiff(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) {
    close(fd);
    return nullptr;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffMessage, nullptr);
  TIFF* tiff = TIFFFdOpenExt(fd, path.c_str(), "w", options);
  TIFFOpenOptionsFree(options);
  if (!tiff) close(fd);
  return TiffHandle(tiff);
}

// The tags in the order the fax document has always set them.
bool SetFaxTags(TIFF* tiff, int width, int height, const std::string& dateTime) {
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(height);
  return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w) == 1 &&
         TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h) == 1 &&
         TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1) == 1 &&
         TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
         TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
         TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h) == 1 &&
         TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
         TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1 &&
         TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) == 1 &&
         TIFFSetField(tiff, TIFFTAG_SOFTWARE, "AFPL Ghostscript 8.11") == 1 &&
         TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0) == 1 &&
         TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 197.0) == 1 &&
         TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1 &&
         TIFFSetField(tiff, TIFFTAG_PAGENUMBER, 1, 1) == 1 &&
         TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) == 1 &&
         TIFFSetField(tiff, TIFFTAG_DATETIME, dateTime.c_str()) == 1;
}

}  // namespace

std::string FormatFaxDateTime(const std::tm& local) {
  char text[80] = {};  // 19 characters for any real date; room for any int fields
  std::snprintf(text, sizeof text, "%4d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string WriteG4Tiff(const std::string& path, std::vector<uint8_t>& packed, int width,
                        int height, const std::tm& local,
                        const std::function<bool(int)>& rowReady) {
  const size_t rowBytes = static_cast<size_t>(width) / 8 + 1;
  if (width <= 0 || height <= 0 || packed.size() < rowBytes * height) return kFaxTiffIncomplete;
  TiffHandle tiff = CreateTiff(path);
  if (!tiff) return kFaxTiffCreate;
  if (!SetFaxTags(tiff.get(), width, height, FormatFaxDateTime(local))) return kFaxTiffIncomplete;
  for (int y = 0; y < height; ++y) {
    if (rowReady && !rowReady(y)) return kFaxTiffIncomplete;
    if (TIFFWriteScanline(tiff.get(), packed.data() + rowBytes * y, static_cast<uint32_t>(y), 0) !=
        1) {
      return kFaxTiffIncomplete;
    }
  }
  // TIFFClose reports nothing, so the strip and the directory are flushed (and checked) first.
  if (TIFFFlush(tiff.get()) != 1) return kFaxTiffIncomplete;
  return "";
}

}  // namespace sending
