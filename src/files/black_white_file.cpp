/*
 * Writes a one-channel picture at one bit per pixel, through libpng or the TIFF helpers.
 * WriteBlackWhiteImageFile checks the name and the picture, then hands WriteByReplacing a callback
 * that runs the writer for the format. For PNG, WritePng holds the file and libpng's objects and
 * releases them, while WritePngRows makes the writing calls, because an error there leaves by a
 * long jump.
 */
#include "files/black_white_file.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "files/file_extension.h"
#include "files/mat_pixels.h"
#include "files/replace_file.h"
#include "files/tiff_writing.h"

namespace files {

namespace {

void QuietPngWarning(png_structp, png_const_charp) {}
// libpng does not allow an error handler to return, so control goes back to the setjmp in
// WritePngRows.
[[noreturn]] void JumpOnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng's objects and the rows, all made before setjmp so an error jumps over no destructor.
struct PngWrite {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

bool WritePngRows(PngWrite& w, const cv::Mat& blackWhite, int dpiX, int dpiY,
                  std::vector<uint8_t>& bits) {
  // An error in a libpng call below comes back here with 1; the false lets WritePng still destroy
  // the objects and close the file.
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, w.file);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(blackWhite.cols),
               static_cast<png_uint_32>(blackWhite.rows), 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (dpiX > 0 && dpiY > 0) {
    // pHYs counts whole pixels per metre: 200 dpi / 0.0254 = 7874.02, stored as 7874.
    png_set_pHYs(w.png, w.info, static_cast<png_uint_32>(std::lround(dpiX / 0.0254)),
                 static_cast<png_uint_32>(std::lround(dpiY / 0.0254)), PNG_RESOLUTION_METER);
  }
  png_write_info(w.png, w.info);
  for (int y = 0; y < blackWhite.rows; ++y) {
    PackBlackWhiteRow(blackWhite.ptr<uchar>(y), blackWhite.cols, false, bits.data());
    png_write_row(w.png, bits.data());
  }
  png_write_end(w.png, w.info);
  return true;
}

bool WritePng(const cv::Mat& blackWhite, const std::string& path, int dpiX, int dpiY) {
  // Rounded up to whole bytes: 10 pixels need (10 + 7) / 8 = 2.
  std::vector<uint8_t> bits((static_cast<size_t>(blackWhite.cols) + 7) / 8);
  PngWrite w;
  w.file = std::fopen(path.c_str(), "wb");
  if (!w.file) return false;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnPngError, QuietPngWarning);
  if (w.png) w.info = png_create_info_struct(w.png);
  bool written = w.png && w.info && WritePngRows(w, blackWhite, dpiX, dpiY, bits);
  png_destroy_write_struct(&w.png, &w.info);
  // Buffered bytes may reach the disk only at the close, so a full disk can first show up here.
  if (std::fclose(w.file) != 0) written = false;
  return written;
}

bool WriteTiff(const cv::Mat& blackWhite, const std::string& path, int dpiX, int dpiY) {
  platform::TiffHandle tiff = CreateTiffQuietly(path);
  return tiff && WriteBlackWhiteDirectory(tiff.get(), ViewOf(blackWhite), dpiX, dpiY);
}

}  // namespace

bool IsBlackWhiteFileName(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".png" || extension == ".tif" || extension == ".tiff";
}

bool WriteBlackWhiteImageFile(const cv::Mat& blackWhite, const std::string& path, int dpiX,
                              int dpiY) {
  if (!IsBlackWhiteFileName(path) || blackWhite.empty() || blackWhite.type() != CV_8UC1) {
    return false;
  }
  // Taken from the final path, since the callback is given a temporary name.
  const bool png = LowerExtension(path) == ".png";
  std::string why;
  return WriteByReplacing(
      path,
      [&](const std::string& temporary, std::string*) {
        return png ? WritePng(blackWhite, temporary, dpiX, dpiY)
                   : WriteTiff(blackWhite, temporary, dpiX, dpiY);
      },
      &why);
}

}  // namespace files
