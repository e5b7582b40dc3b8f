#pragma once
// A small photographed page: black text (OpenCV's Hershey font) in rows over the whole sheet,
// lit from one side so the bottom-right corner gets `darkest` of the top-left's light, on a
// warm paper tint, with sensor noise. The truth (0 where the clean page is black) comes with it.
#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

struct ShadedPage {
  cv::Mat photograph;  // 8-bit BGR
  cv::Mat truth;       // 8-bit grey: 0 text, 255 paper
};

inline ShadedPage MakeShadedPage(int width, int height, double darkest, uint64_t seed = 5) {
  cv::Mat clean(height, width, CV_8UC1, cv::Scalar(255));
  const double scale = width / 900.0;
  for (int y = static_cast<int>(60 * scale), row = 0; y < height - 20 * scale;
       y += static_cast<int>(45 * scale), ++row) {
    const std::string text = "Row " + std::to_string(row) + ": delivery note 4471-B, 12 cartons";
    cv::putText(clean, text, cv::Point(static_cast<int>(30 * scale), y), cv::FONT_HERSHEY_SIMPLEX,
                0.9 * scale, cv::Scalar(0), std::max(1, static_cast<int>(2 * scale)), cv::LINE_AA);
  }
  cv::GaussianBlur(clean, clean, cv::Size(0, 0), 0.7);
  ShadedPage page;
  cv::threshold(clean, page.truth, 127, 255, cv::THRESH_BINARY);
  cv::Mat photo(height, width, CV_8UC3);
  cv::RNG rng(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = 0.5 * (static_cast<double>(x) / width * x / width +
                              static_cast<double>(y) / height * y / height);
      const double v = clean.at<uint8_t>(y, x) * (1.0 - (1.0 - darkest) * d);
      const cv::Vec3d tint(0.84, 0.92, 0.95);
      for (int c = 0; c < 3; ++c) {
        photo.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(v * tint[c] + rng.gaussian(3.0));
      }
    }
  }
  page.photograph = photo;
  return page;
}
