#include "files/outline_detection.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "editing/perspective.h"
#include "files/outline_search_fast.h"

namespace {

constexpr int kThresholdLevels = 11;
constexpr int kFirstPlaneLevel = 50;
constexpr int kLastPlaneLevel = 100;
constexpr int kPlaneLevelStep = 5;
constexpr uchar kAboveLevel = 100;
constexpr uchar kAtOrBelowLevel = 10;
constexpr double kPolygonAccuracy = 0.02;  // of the contour's closed perimeter
constexpr double kCosineLimit = 0.3;
constexpr int kFrameMargin = 2;  // pixels from the searched area's border

bool NearBorder(cv::Point p, cv::Size area) {
  return p.x <= kFrameMargin || p.y <= kFrameMargin || p.x >= area.width - 1 - kFrameMargin ||
         p.y >= area.height - 1 - kFrameMargin;
}

}  // namespace

void BinarizePlane(cv::Mat& plane, int level) {
  CV_Assert(plane.type() == CV_8UC1);
  for (int y = 0; y < plane.rows; ++y) {
    uchar* row = plane.ptr<uchar>(y);
    for (int x = 0; x < plane.cols; ++x) row[x] = row[x] > level ? kAboveLevel : kAtOrBelowLevel;
  }
}

double EdgeCosine(cv::Point p1, cv::Point p2, cv::Point p0) {
  const double dx1 = p1.x - p0.x;
  const double dy1 = p1.y - p0.y;
  const double dx2 = p2.x - p0.x;
  const double dy2 = p2.y - p0.y;
  return (dx1 * dx2 + dy1 * dy2) / std::sqrt((dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2) +
                                             1e-10);
}

void OrderCorners(cv::Point& a, cv::Point& b, cv::Point& c, cv::Point& d) {
  cv::Point p[4] = {a, b, c, d};
  for (int i = 0; i < 3; ++i) {
    int smallest = i;
    for (int j = i + 1; j < 4; ++j) {
      if (p[j].x < p[smallest].x) smallest = j;
    }
    std::swap(p[i], p[smallest]);
  }
  // Left pair at 0 and 1, right pair at 2 and 3; the upper one of each pair is on top.
  const bool leftSwap = p[1].y < p[0].y;
  const bool rightSwap = p[3].y < p[2].y;
  a = leftSwap ? p[1] : p[0];
  c = leftSwap ? p[0] : p[1];
  b = rightSwap ? p[3] : p[2];
  d = rightSwap ? p[2] : p[3];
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
                  [&](cv::Point p) { return NearBorder(p, searched); })) {
    return {};
  }
  return polygon;
}

}  // namespace outline

std::vector<cv::Point> FindDocumentQuadFullSearch(const cv::Mat& image) {
  if (image.empty() || image.depth() != CV_8U) return {};
  const cv::Size area = outline::SearchSize(image.size());
  if (area.width < 2 || area.height < 2) return {};
  const cv::Mat smoothed = outline::SmoothedCopy(image);
  const double minArea = outline::MinimumArea(image.size());
  cv::Mat plane;
  cv::Mat binary;
  std::vector<std::vector<cv::Point>> contours;
  for (int c = 0; c < outline::SearchedChannels(image); ++c) {
    for (int v = kFirstPlaneLevel; v <= kLastPlaneLevel; v += kPlaneLevelStep) {
      cv::extractChannel(smoothed, plane, c);
      BinarizePlane(plane, v);
      for (int l = 0; l < kThresholdLevels; ++l) {
        cv::threshold(plane, binary, (l + 1) * 255 / kThresholdLevels, 255, cv::THRESH_BINARY);
        cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& contour : contours) {
          std::vector<cv::Point> quad = outline::QualifyingQuad(contour, minArea, area);
          if (!quad.empty()) return quad;
        }
      }
    }
  }
  return {};
}

cv::Mat DetectDocument(const cv::Mat& page) {
  const std::vector<cv::Point> quad = FindDocumentQuad(page);
  if (quad.size() < 4) return cv::Mat();
  cv::Point tl = quad[0], tr = quad[1], bl = quad[2], br = quad[3];
  OrderCorners(tl, tr, bl, br);
  // The sheet is straightened on a black canvas of twice the page's size with the page in its
  // middle, so a turn about the top-left corner keeps the whole sheet on the canvas. Only the
  // sheet's rectangle of that canvas is rendered; the rest would be thrown away.
  const cv::Point offset(page.cols / 2, page.rows / 2);
  tl += offset;
  tr += offset;
  bl += offset;
  br += offset;
  const cv::Size canvas(2 * page.cols, 2 * page.rows);
  const StraightenPlan plan = PlanStraighten(tl, tr, bl, br);
  const cv::Rect sheet =
      cv::Rect(tl.x, tl.y, tr.x - tl.x, bl.y - tl.y) & cv::Rect(cv::Point(), canvas);
  if (sheet.empty() || !plan.invertible) return cv::Mat();
  cv::Mat straightened = RenderStraightened(PlacedPicture{page, offset, canvas}, plan, sheet);
  return straightened;
}
