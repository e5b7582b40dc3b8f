#include "files/sheet_edge_search.h"

#include <algorithm>
#include <cmath>

#include "files/sheet_edge_parts.h"

namespace files {

namespace {

constexpr int kLines = 50;  // the longest lines that quadrilaterals are made of

}  // namespace

std::vector<cv::Point2f> ClockwiseFromTopLeft(std::vector<cv::Point2f> corners) {
  if (corners.size() != 4) return corners;
  cv::Point2f centre(0, 0);
  for (const cv::Point2f& p : corners) centre += p * 0.25f;
  // Clockwise on the screen (y down) is increasing atan2 angle.
  std::sort(corners.begin(), corners.end(), [&](cv::Point2f a, cv::Point2f b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });
  const auto first = std::min_element(corners.begin(), corners.end(),
                                      [](auto a, auto b) { return a.x + a.y < b.x + b.y; });
  std::rotate(corners.begin(), first, corners.end());
  return corners;
}

std::vector<cv::Point2f> FindSheetByEdges(const cv::Mat& page) {
  const edges::EdgeImage image = edges::MakeEdgeImage(page);
  if (image.edges.empty()) return {};
  std::vector<cv::Point2f> corners = edges::BestQuad(image, edges::FindLines(image, kLines));
  // Work pixel centres back to page pixels.
  const float f = static_cast<float>(image.factor);
  for (cv::Point2f& p : corners) p = (p + cv::Point2f(0.5f, 0.5f)) * f - cv::Point2f(0.5f, 0.5f);
  return corners;
}

}  // namespace files
