#include "files/outline_detection.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "editing/perspective.h"
#include "files/outline_rules.h"
#include "files/outline_search_fast.h"

namespace files {

namespace {

constexpr int kThresholdLevels = 11;
constexpr int kFirstPlaneLevel = 50;
constexpr int kLastPlaneLevel = 100;
constexpr int kPlaneLevelStep = 5;
constexpr uchar kAboveLevel = 100;
constexpr uchar kAtOrBelowLevel = 10;

}  // namespace

void BinarizePlane(cv::Mat& plane, int level) {
  CV_Assert(plane.type() == CV_8UC1);
  for (int y = 0; y < plane.rows; ++y) {
    uchar* row = plane.ptr<uchar>(y);
    for (int x = 0; x < plane.cols; ++x) row[x] = row[x] > level ? kAboveLevel : kAtOrBelowLevel;
  }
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
  const editing::StraightenPlan plan = editing::PlanStraighten(tl, tr, bl, br);
  const cv::Rect sheet =
      cv::Rect(tl.x, tl.y, tr.x - tl.x, bl.y - tl.y) & cv::Rect(cv::Point(), canvas);
  if (sheet.empty() || !plan.invertible) return cv::Mat();
  cv::Mat straightened =
      RenderStraightened(editing::PlacedPicture{page, offset, canvas}, plan, sheet);
  return straightened;
}

}  // namespace files
