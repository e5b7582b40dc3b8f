#include "scanning/frame_pixels.h"

#include <cstring>
#include <opencv2/imgproc.hpp>

namespace scanning {

bool FramePixels(const SANE_Parameters& parameters, const uint8_t* data, int rows, cv::Mat* pixels,
                 std::string* error) {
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
  cv::Mat out(rows, width, CV_8UC(channels));
  for (int y = 0; y < rows; ++y) {
    const uint8_t* line = data + stride * static_cast<size_t>(y);
    uint8_t* target = out.ptr<uint8_t>(y);
    if (depth == 8) {
      std::memcpy(target, line, static_cast<size_t>(width) * channels);
    } else if (depth == 16) {
      // Samples in the host's byte order: the high byte is the 8-bit value.
      for (int i = 0; i < width * channels; ++i) {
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
  }
  if (rgb) cv::cvtColor(out, out, cv::COLOR_RGB2BGR);
  *pixels = out;
  return true;
}

cv::Mat PageForMode(const cv::Mat& pixels, Mode mode) {
  cv::Mat page = pixels;
  if (mode != Mode::Colour && page.channels() == 3) {
    cv::cvtColor(page, page, cv::COLOR_BGR2GRAY);
  }
  if (mode == Mode::Lineart) {
    cv::threshold(page, page, 127, 255, cv::THRESH_BINARY);
  }
  return page;
}

}  // namespace scanning
