#include "editing/levels.h"

#include <opencv2/core.hpp>

namespace editing {

int ApplyLevels(cv::Mat& image, int low, int high) {
  const int d = high - low;
  if (image.empty() || image.depth() != CV_8U || d <= 0 || image.channels() > 4) return 0;
  // One table per channel; a 4th channel (alpha) maps to itself.
  const int channels = image.channels();
  cv::Mat table(1, 256, CV_8UC(channels));
  for (int v = 0; v < 256; ++v) {
    const uchar mapped = cv::saturate_cast<uchar>((v - low) * 255.0 / d);
    uchar* entry = table.ptr<uchar>(0) + v * channels;
    for (int c = 0; c < channels; ++c) entry[c] = c < 3 ? mapped : static_cast<uchar>(v);
  }
  cv::LUT(image, table, image);
  return 1;
}

}  // namespace editing
