#include "files/outline_search_fast.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "files/outline_detection.h"

namespace {

constexpr int kFirstPlaneLevel = 50;
constexpr int kLastPlaneLevel = 100;
constexpr int kPlaneLevelStep = 5;
constexpr int kThreads = 2;

// One contour search: the pixels of `plane` above `level`.
struct Pass {
  const cv::Mat* plane;
  int level;
};

// Whether any pixel value lies in (low, high].
bool AnyValueBetween(const std::vector<int>& histogram, int low, int high) {
  for (int value = low + 1; value <= high; ++value) {
    if (histogram[value] != 0) return true;
  }
  return false;
}

std::vector<int> Histogram(const cv::Mat& plane) {
  std::vector<int> counts(256, 0);
  for (int y = 0; y < plane.rows; ++y) {
    const uchar* row = plane.ptr<uchar>(y);
    for (int x = 0; x < plane.cols; ++x) ++counts[row[x]];
  }
  return counts;
}

// The passes in the fixed order, those that would repeat an earlier binary image left out.
std::vector<Pass> DistinctPasses(const std::vector<cv::Mat>& planes) {
  std::vector<Pass> passes;
  for (size_t c = 0; c < planes.size(); ++c) {
    bool repeated = false;
    for (size_t earlier = 0; earlier < c && !repeated; ++earlier) {
      repeated = cv::norm(planes[c], planes[earlier], cv::NORM_INF) == 0;
    }
    if (repeated) continue;
    const std::vector<int> histogram = Histogram(planes[c]);
    int previous = -1;
    for (int v = kFirstPlaneLevel; v <= kLastPlaneLevel; v += kPlaneLevelStep) {
      if (previous >= 0 && !AnyValueBetween(histogram, previous, v)) continue;
      passes.push_back(Pass{&planes[c], v});
      previous = v;
    }
  }
  return passes;
}

std::vector<cv::Point> SearchPass(const Pass& pass, double minArea, cv::Size area,
                                  const std::atomic<int>& earliestFound, int index) {
  // One buffer per thread for all its passes: a fresh page-sized image each pass costs more in
  // page faults than the threshold itself.
  thread_local cv::Mat binary;
  cv::threshold(*pass.plane, binary, pass.level, 255, cv::THRESH_BINARY);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  for (const auto& contour : contours) {
    if (earliestFound.load() < index) return {};  // an earlier pass has the answer
    if (contour.size() < 4) continue;
    const cv::Rect box = cv::boundingRect(contour);
    const double boxArea = static_cast<double>(box.width - 1) * (box.height - 1);
    if (!(boxArea > minArea)) continue;
    std::vector<cv::Point> quad = outline::QualifyingQuad(contour, minArea, area);
    if (!quad.empty()) return quad;
  }
  return {};
}

// Runs job(0) .. job(count - 1) on up to kThreads threads (this one included); rethrows the
// first failure after all have ended.
template <typename Job>
void RunOnThreads(int count, const Job& job) {
  std::atomic<int> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (int i = next++; i < count; i = next++) job(i);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < kThreads && t < count; ++t) helpers.emplace_back(work);
  work();
  for (auto& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::vector<cv::Point> FindDocumentQuad(const cv::Mat& image) {
  if (image.empty() || image.depth() != CV_8U) return {};
  const cv::Size area = outline::SearchSize(image.size());
  if (area.width < 2 || area.height < 2) return {};
  // Each channel smoothed on its own: the pyramid filters work channel by channel, so a plane
  // comes out as the same channel of the smoothed colour picture, and single planes are
  // several times quicker to filter than interleaved pixels.
  std::vector<cv::Mat> planes(outline::SearchedChannels(image));
  RunOnThreads(static_cast<int>(planes.size()), [&](int c) {
    cv::Mat plane;
    cv::extractChannel(image(cv::Rect(cv::Point(), area)), plane, c);
    planes[c] = outline::SmoothedCopy(plane);
  });
  const std::vector<Pass> passes = DistinctPasses(planes);
  const double minArea = outline::MinimumArea(image.size());

  // Passes run in the fixed order, two at a time; a pass after one that found a quadrilateral
  // no longer matters and stops.
  std::vector<std::vector<cv::Point>> found(passes.size());
  std::atomic<int> earliestFound{INT_MAX};
  RunOnThreads(static_cast<int>(passes.size()), [&](int i) {
    if (earliestFound.load() < i) return;
    found[i] = SearchPass(passes[i], minArea, area, earliestFound, i);
    if (found[i].empty()) return;
    int seen = earliestFound.load();
    while (i < seen && !earliestFound.compare_exchange_weak(seen, i)) {
    }
  });
  for (const auto& quad : found) {
    if (!quad.empty()) return quad;
  }
  return {};
}
