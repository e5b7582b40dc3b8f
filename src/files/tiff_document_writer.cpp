/*
 * Turns a list of page views into one multi-page TIFF, a directory for each page in list order.
 * WriteTiffPages opens the file and sets the tags that place a page in the document, then
 * WritePage picks the encoding: Group 4 data already at hand is stored as it is, black-and-white
 * pixels are packed and encoded now, and the rest goes row by row to the JPEG codec. Whichever
 * writer runs also ends the directory, so the handle is ready for the next page's tags. The first
 * failure stops the loop.
 */
#include "files/tiff_document_writer.h"

#include <tiffio.h>

#include <utility>

#include "files/jpeg_encode.h"
#include "files/tiff_writing.h"

namespace files {

namespace {

bool SetJpegDirectory(TIFF* tiff, const PageView& page) {
  const platform::PixelView& image = page.pixels;
  const bool colour = image.channels == 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.cols));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.rows));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The codec is set before the quality and colour mode, which are its own tags and unknown to
  // libtiff until then.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, kDocumentJpegQuality);
  if (colour) {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // libjpeg converts from RGB
  } else {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  }
  // Strips of whole JPEG blocks (16 rows covers 2x2 chroma subsampling).
  const uint32_t rows = (TIFFDefaultStripSize(tiff, 0) + 15) / 16 * 16;
  // A default of 10 rows becomes (10 + 15) / 16 * 16 = 16; one of 16 stays 16.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(page.dpiX));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(page.dpiY));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<uint8_t> rgbRow(colour ? static_cast<size_t>(image.cols) * 3 : 0);
  for (int y = 0; y < image.rows; ++y) {
    const uint8_t* row = image.Row(y);
    if (colour) {
      // Swaps blue and red into a scratch row, leaving the caller's pixels as they were.
      for (size_t i = 0; i < rgbRow.size(); i += 3) {
        rgbRow[i] = row[i + 2];
        rgbRow[i + 1] = row[i + 1];
        rgbRow[i + 2] = row[i];
      }
      row = rgbRow.data();
    }
    if (TIFFWriteScanline(tiff, const_cast<uint8_t*>(row), static_cast<uint32_t>(y), 0) < 0) {
      return false;
    }
  }
  return TIFFWriteDirectory(tiff) == 1;
}

// Writes `page` as the current directory, however it is best kept.
bool WritePage(TIFF* tiff, const PageView& page) {
  const platform::PixelView& pixels = page.pixels;
  // Tested first, so a page encoded earlier is neither scanned nor encoded again.
  if (!page.group4.empty()) {
    return WriteGroup4Directory(tiff, pixels.cols, pixels.rows, page.group4, page.dpiX, page.dpiY);
  }
  if (IsBlackWhitePixels(pixels)) {
    return WriteBlackWhiteDirectory(tiff, pixels, page.dpiX, page.dpiY);
  }
  return SetJpegDirectory(tiff, page);
}

}  // namespace

bool WriteTiffPages(const std::vector<PageView>& pages, const std::string& path,
                    std::string* error) {
  platform::TiffHandle tiff = CreateTiffQuietly(path);
  if (!tiff) {
    *error = "无法创建文件";
    return false;
  }
  const uint16_t count = static_cast<uint16_t>(pages.size());
  for (size_t index = 0; index < pages.size(); ++index) {
    const PageView& page = pages[index];
    TIFFSetField(tiff.get(), TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // The tag counts from 0 and the message from 1: the first of three pages is stored as 0 of 3.
    TIFFSetField(tiff.get(), TIFFTAG_PAGENUMBER, static_cast<uint16_t>(index), count);
    if (!WritePage(tiff.get(), page)) {
      *error = "第" + std::to_string(index + 1) + "页写入失败（磁盘已满或没有写入权限）";
      return false;
    }
  }
  return true;
}

}  // namespace files
