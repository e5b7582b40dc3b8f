#include "files/jpeg_encode.h"

#include <cstdlib>

#include "platform/jpeg_errors.h"

namespace files {

namespace {

// The libjpeg objects of one encoding: plain C objects only, since an error jumps over them.
struct Compression {
  jpeg_compress_struct info{};
  platform::JumpingJpegErrors errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// Runs the compressor; false when libjpeg reported an error. Kept apart from EncodeJpeg so no
// object with a destructor lives between setjmp and longjmp.
bool Compress(Compression& c, const platform::PixelView& image, int quality, int dpiX, int dpiY) {
  c.info.err = c.errors.Install();
  if (setjmp(c.errors.jump)) return false;
  jpeg_create_compress(&c.info);
  jpeg_mem_dest(&c.info, &c.buffer, &c.size);
  c.info.image_width = static_cast<JDIMENSION>(image.cols);
  c.info.image_height = static_cast<JDIMENSION>(image.rows);
  const bool grey = image.channels == 1;
  c.info.input_components = grey ? 1 : 3;
  c.info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&c.info);
  jpeg_set_quality(&c.info, quality, TRUE);
  if (dpiX > 0 && dpiY > 0 && dpiX <= 65535 && dpiY <= 65535) {
    c.info.density_unit = 1;  // dots per inch
    c.info.X_density = static_cast<UINT16>(dpiX);
    c.info.Y_density = static_cast<UINT16>(dpiY);
  }
  jpeg_start_compress(&c.info, TRUE);
  while (c.info.next_scanline < c.info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<int>(c.info.next_scanline)));
    jpeg_write_scanlines(&c.info, &row, 1);
  }
  jpeg_finish_compress(&c.info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const platform::PixelView& image, int quality, int dpiX, int dpiY) {
  if (image.Empty() || (image.channels != 1 && image.channels != 3)) return {};
  Compression c;
  const bool done = Compress(c, image, quality, dpiX, dpiY);
  std::vector<uint8_t> bytes;
  if (done && c.buffer) bytes.assign(c.buffer, c.buffer + c.size);
  jpeg_destroy_compress(&c.info);
  std::free(c.buffer);
  return bytes;
}

}  // namespace files
