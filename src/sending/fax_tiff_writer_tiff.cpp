// The fax TIFF itself: fixed tags, one strip per page, Group 4, scan line by scan line.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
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
bool SetFaxTags(TIFF* tiff, const G4Page& page, int pageNumber, int pageCount,
                const std::string& dateTime) {
  const auto w = static_cast<uint32_t>(page.width);
  const auto h = static_cast<uint32_t>(page.height);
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
         TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(page.xResolution)) == 1 &&
         TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(page.yResolution)) == 1 &&
         TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1 &&
         TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageNumber),
                      static_cast<uint16_t>(pageCount)) == 1 &&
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

std::string WriteG4TiffPages(const std::string& path, const std::vector<G4Page>& pages,
                             const std::tm& local) {
  // PageNumber holds 16-bit counts.
  if (pages.empty() || pages.size() > UINT16_MAX) return kFaxTiffIncomplete;
  for (const G4Page& page : pages) {
    if (page.width <= 0 || page.height <= 0 || !page.rows) return kFaxTiffIncomplete;
  }
  if (pages.front().rowReady && !pages.front().rowReady(0)) return kFaxTiffIncomplete;
  TiffHandle tiff = CreateTiff(path);
  if (!tiff) return kFaxTiffCreate;
  const std::string dateTime = FormatFaxDateTime(local);
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    const G4Page& page = pages[i];
    const size_t rowBytes = static_cast<size_t>(page.width) / 8 + 1;
    if (!SetFaxTags(tiff.get(), page, i + 1, count, dateTime)) {
      return kFaxTiffIncomplete;
    }
    for (int y = 0; y < page.height; ++y) {
      if (page.rowReady && !page.rowReady(y)) return kFaxTiffIncomplete;
      if (TIFFWriteScanline(tiff.get(), page.rows + rowBytes * y, static_cast<uint32_t>(y), 0) !=
          1) {
        return kFaxTiffIncomplete;
      }
    }
    // TIFFClose reports nothing, so the last strip and directory are flushed (and checked)
    // first; the others are written as the next page begins.
    const bool last = i + 1 == count;
    if ((last ? TIFFFlush(tiff.get()) : TIFFWriteDirectory(tiff.get())) != 1) {
      return kFaxTiffIncomplete;
    }
  }
  return "";
}

std::string WriteG4Tiff(const std::string& path, std::vector<uint8_t>& packed, int width,
                        int height, const std::tm& local,
                        const std::function<bool(int)>& rowReady) {
  const size_t rowBytes = static_cast<size_t>(width) / 8 + 1;
  if (width <= 0 || height <= 0 || packed.size() < rowBytes * height) return kFaxTiffIncomplete;
  return WriteG4TiffPages(path, {G4Page{packed.data(), width, height, rowReady}}, local);
}

}  // namespace sending
