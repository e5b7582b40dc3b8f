/*
 * Decodes a JPEG file into rows of RGB samples, telling a failed open apart from a failed decode.
 * DecodeJpegRows owns the FILE and lends it to Decompress, which hands each row to the sink as
 * soon as libjpeg yields it. DecodeJpegRgb takes the same path with CopyRow as its sink, which
 * places the rows in one buffer.
 */
#include "sending/fax_jpeg_decode.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/jpeg_errors.h"

namespace sending {
namespace {

// Runs the decompressor over `file`. Returns false on any libjpeg error or warning, or when the
// picture is not width x height with three output samples.
bool Decompress(std::FILE* file, int width, int height, JpegRowSink sink, void* context) {
  jpeg_decompress_struct info;
  platform::JumpingJpegErrors errors;
  info.err = errors.Install();
  // A libjpeg error jumps back here with a nonzero value. The jump runs no destructors, so nothing
  // created below may depend on one.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  if (info.out_color_space == JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The output fields hold their final values only once decompression has started.
  if (static_cast<int>(info.output_width) != width ||
      static_cast<int>(info.output_height) != height || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // One row from libjpeg's own pool, released with the decompressor.
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * 3, 1);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, which advances output_scanline.
    const int y = static_cast<int>(info.output_scanline);
    if (jpeg_read_scanlines(&info, row, 1) != 1) break;
    sink(context, y, row[0]);
  }
  jpeg_finish_decompress(&info);
  const bool clean = errors.manager.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return clean;
}

void CopyRow(void* context, int y, const uint8_t* rgb) {
  // The pair is the destination and its bytes per row: width 1686 gives 5058, so row 2 starts at
  // byte 10116.
  auto* target = static_cast<std::pair<uint8_t*, size_t>*>(context);
  std::memcpy(target->first + target->second * y, rgb, target->second);
}

}  // namespace

JpegDecodeResult DecodeJpegRows(const std::string& path, int width, int height, JpegRowSink sink,
                                void* context) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return JpegDecodeResult::kOpenFailed;
  const bool decoded = Decompress(file, width, height, sink, context);
  std::fclose(file);
  return decoded ? JpegDecodeResult::kOk : JpegDecodeResult::kDecodeFailed;
}

JpegDecodeResult DecodeJpegRgb(const std::string& path, int width, int height, uint8_t* rgb) {
  std::pair<uint8_t*, size_t> target(rgb, static_cast<size_t>(width) * 3);
  return DecodeJpegRows(path, width, height, CopyRow, &target);
}

}  // namespace sending
