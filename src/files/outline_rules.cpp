#include "files/outline_rules.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace files {

namespace {

constexpr double kPolygonAccuracy = 0.02;  // of the contour's closed perimeter
constexpr double kCosineLimit = 0.3;
constexpr int kFrameMargin = 2;  // pixels from a corner of the searched area

// Whether `p` lies within kFrameMargin pixels (in x and in y) of one of the four corners of
// `area`. Only the area's own frame has all four corners there: a tilted sheet may touch all four
// edges of the photograph, each corner on another edge, and is still a sheet.
bool NearCorner(cv::Point p, cv::Size area) {
  const bool nearLeft = p.x <= kFrameMargin;
  const bool nearRight = p.x >= area.width - 1 - kFrameMargin;
  const bool nearTop = p.y <= kFrameMargin;
  const bool nearBottom = p.y >= area.height - 1 - kFrameMargin;
  return (nearLeft || nearRight) && (nearTop || nearBottom);
}

}  // namespace

double EdgeCosine(cv::Point p1, cv::Point p2, cv::Point p0) {
  const double dx1 = p1.x - p0.x;
  const double dy1 = p1.y - p0.y;
  const double dx2 = p2.x - p0.x;
  const double dy2 = p2.y - p0.y;
  return (dx1 * dx2 + dy1 * dy2) /
         std::sqrt((dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2) + 1e-10);
}

namespace outline {

cv::Size SearchSize(cv::Size page) { return cv::Size(page.width & ~1, page.height & ~1); }

cv::Mat SmoothedCopy(const cv::Mat& page) {
  const cv::Size area = SearchSize(page.size());
  cv::Mat half;
  cv::pyrDown(page(cv::Rect(cv::Point(), area)), half, cv::Size(area.width / 2, area.height / 2));
  cv::Mat smoothed;
  cv::pyrUp(half, smoothed, area);
  return smoothed;
}

std::vector<cv::Mat> SmoothedHalves(const cv::Mat& page) {
  const cv::Size area = SearchSize(page.size());
  cv::Mat half;
  cv::pyrDown(page(cv::Rect(cv::Point(), area)), half, cv::Size(area.width / 2, area.height / 2));
  std::vector<cv::Mat> channels;
  cv::split(half, channels);
  channels.resize(SearchedChannels(page));
  return channels;
}

cv::Mat EnlargedHalf(const cv::Mat& half, cv::Size area) {
  cv::Mat smoothed;
  cv::pyrUp(half, smoothed, area);
  return smoothed;
}

double MinimumArea(cv::Size page) {
  return static_cast<double>((static_cast<long long>(page.width) * page.height) / 20);
}

int SearchedChannels(const cv::Mat& page) { return std::min(page.channels(), 3); }

std::vector<cv::Point> QualifyingQuad(const std::vector<cv::Point>& contour, double minArea,
                                      cv::Size searched) {
  std::vector<cv::Point> polygon;
  cv::approxPolyDP(contour, polygon, cv::arcLength(contour, true) * kPolygonAccuracy, true);
  if (polygon.size() != 4) return {};
  if (!(std::fabs(cv::contourArea(polygon)) > minArea)) return {};
  if (!cv::isContourConvex(polygon)) return {};
  double s = 0;
  for (int i = 2; i < 5; ++i) {
    s = std::max(s, std::fabs(EdgeCosine(polygon[i % 4], polygon[i - 2], polygon[i - 1])));
  }
  if (!(s < kCosineLimit)) return {};
  // OpenCV traces the outline of a picture that is bright up to its edges as a contour of its
  // own; that frame is the picture, not a sheet on it.
  if (std::all_of(polygon.begin(), polygon.end(),
                  [&](cv::Point p) { return NearCorner(p, searched); })) {
    return {};
  }
  return polygon;
}

}  // namespace outline

}  // namespace files
