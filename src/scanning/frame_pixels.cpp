#include "scanning/frame_pixels.h"

#include <cstring>
#include <utility>

namespace scanning {

namespace {

// Grey of a BGR pixel with the weights and rounding the editor's own conversion uses
// (0.299 R + 0.587 G + 0.114 B, in fifteen bits), so a page reads the same either way.
uint8_t GreyOf(const uint8_t* bgr) {
  return static_cast<uint8_t>((bgr[0] * 3735 + bgr[1] * 19235 + bgr[2] * 9798 + (1 << 14)) >> 15);
}

}  // namespace

bool FramePixels(const SANE_Parameters& parameters, const uint8_t* data, int rows,
                 platform::PixelBuffer* pixels, std::string* error) {
  const int width = parameters.pixels_per_line;
  const int depth = parameters.depth;
  const size_t stride = static_cast<size_t>(parameters.bytes_per_line);
  const bool rgb = parameters.format == SANE_FRAME_RGB;
  const int channels = rgb ? 3 : 1;
  if (parameters.format > SANE_FRAME_BLUE || width <= 0 || rows <= 0 ||
      (depth != 1 && depth != 8 && depth != 16) || (rgb && depth == 1) ||
      stride < (static_cast<size_t>(width) * channels * depth + 7) / 8) {
    *error = "图像格式（帧 " + std::to_string(parameters.format) + "，" + std::to_string(depth) +
             " 位）";
    return false;
  }
  platform::PixelBuffer out(rows, width, channels);
  const int samples = width * channels;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* line = data + stride * static_cast<size_t>(y);
    uint8_t* target = out.Row(y);
    if (depth == 8) {
      std::memcpy(target, line, static_cast<size_t>(samples));
    } else if (depth == 16) {
      // Samples in the host's byte order: the high byte is the 8-bit value.
      for (int i = 0; i < samples; ++i) {
        uint16_t sample;
        std::memcpy(&sample, line + 2 * i, 2);
        target[i] = static_cast<uint8_t>(sample >> 8);
      }
    } else {
      // One bit a pixel, the first pixel in the high bit; a set bit is black.
      for (int x = 0; x < width; ++x) {
        target[x] = (line[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
      }
    }
    if (rgb) {
      for (int i = 0; i < samples; i += 3) std::swap(target[i], target[i + 2]);  // to BGR
    }
  }
  *pixels = std::move(out);
  return true;
}

platform::PixelBuffer MergeBands(const platform::PixelBuffer (&bands)[3]) {
  const int rows = bands[0].Rows(), cols = bands[0].Cols();
  for (const platform::PixelBuffer& band : bands) {
    if (band.Empty() || band.Channels() != 1 || band.Rows() != rows || band.Cols() != cols) {
      return {};
    }
  }
  platform::PixelBuffer merged(rows, cols, 3);
  for (int y = 0; y < rows; ++y) {
    uint8_t* out = merged.Row(y);
    for (int c = 0; c < 3; ++c) {
      const uint8_t* in = bands[c].Row(y);
      for (int x = 0; x < cols; ++x) out[3 * x + c] = in[x];
    }
  }
  return merged;
}

platform::PixelBuffer PageForMode(const platform::PixelBuffer& pixels, Mode mode) {
  const bool toGrey = mode != Mode::Colour && pixels.Channels() == 3;
  if (!toGrey && mode != Mode::Lineart) return pixels;
  platform::PixelBuffer page(pixels.Rows(), pixels.Cols(), 1);
  for (int y = 0; y < pixels.Rows(); ++y) {
    const uint8_t* in = pixels.Row(y);
    uint8_t* out = page.Row(y);
    for (int x = 0; x < pixels.Cols(); ++x) {
      const uint8_t grey = toGrey ? GreyOf(in + 3 * x) : in[x];
      out[x] = mode == Mode::Lineart ? (grey > 127 ? 255 : 0) : grey;
    }
  }
  return page;
}

}  // namespace scanning
