#include "files/outline_search_fast.h"

#include <opencv2/imgproc/imgproc_c.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "files/outline_rules.h"

namespace files {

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
  cv::Mat counts;
  const int channel = 0;
  const int bins = 256;
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::calcHist(&plane, 1, &channel, cv::noArray(), counts, 1, &bins, ranges);
  std::vector<int> histogram(256);
  for (int value = 0; value < 256; ++value) {
    histogram[value] = cvRound(counts.at<float>(value));
  }
  return histogram;
}

// The passes in the fixed order, those that would repeat an earlier binary image left out.
// Whether two planes hold the same bytes; stops at the first difference, which for the
// channels of a colour photograph comes within the first row.
bool SamePlane(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.rows; ++y) {
    if (std::memcmp(a.ptr(y), b.ptr(y), a.cols) != 0) return false;
  }
  return true;
}

// `histograms` holds each plane's histogram.
std::vector<Pass> DistinctPasses(const std::vector<cv::Mat>& planes,
                                 const std::vector<std::vector<int>>& histograms) {
  std::vector<Pass> passes;
  for (size_t c = 0; c < planes.size(); ++c) {
    bool repeated = false;
    for (size_t earlier = 0; earlier < c && !repeated; ++earlier) {
      repeated = SamePlane(planes[c], planes[earlier]);
    }
    if (repeated) continue;
    const std::vector<int>& histogram = histograms[c];
    int previous = -1;
    for (int v = kFirstPlaneLevel; v <= kLastPlaneLevel; v += kPlaneLevelStep) {
      if (previous >= 0 && !AnyValueBetween(histogram, previous, v)) continue;
      passes.push_back(Pass{&planes[c], v});
      previous = v;
    }
  }
  return passes;
}

// The contour tracer's working image and its memory, kept by each thread for all its passes: a
// fresh page-sized image and thousands of small point arrays per pass cost more in page faults
// and allocations than the tracing itself. The image has a one-pixel frame of zeros around the
// thresholded plane, the frame the tracer needs (cv::findContours makes a padded copy of its
// input for the same reason); its list of contours is in the order cv::findContours returns.
struct Tracer {
  cv::Mat padded;
  CvMemStorage* storage = nullptr;
  ~Tracer() {
    if (storage) cvReleaseMemStorage(&storage);
  }

  // The contours of `plane` above `level` (RETR_LIST, CHAIN_APPROX_SIMPLE), first to last.
  CvSeq* Trace(const cv::Mat& plane, int level) {
    const cv::Size size(plane.cols + 2, plane.rows + 2);
    if (padded.size() != size) padded = cv::Mat::zeros(size, CV_8UC1);
    cv::Mat inner = padded(cv::Rect(1, 1, plane.cols, plane.rows));
    cv::threshold(plane, inner, level, 255, cv::THRESH_BINARY);
    if (!storage) storage = cvCreateMemStorage(0);
    cvClearMemStorage(storage);
    CvMat image = cvMat(padded);
    CvSeq* first = nullptr;
    // The tracer zeroes the frame itself; points are moved back by the frame's width.
    cvFindContours(&image, storage, &first, sizeof(CvContour), CV_RETR_LIST, CV_CHAIN_APPROX_SIMPLE,
                   cvPoint(-1, -1));
    return first;
  }
};

std::vector<cv::Point> SearchPass(const Pass& pass, double minArea, cv::Size area,
                                  const std::atomic<int>& earliestFound, int index) {
  thread_local Tracer tracer;
  std::vector<cv::Point> contour;
  for (CvSeq* c = tracer.Trace(*pass.plane, pass.level); c; c = c->h_next) {
    if (earliestFound.load() < index) return {};  // an earlier pass has the answer
    if (c->total < 4) continue;
    // The tracer's box of the contour's points: width and height as cv::boundingRect has them.
    const CvRect box = reinterpret_cast<const CvContour*>(c)->rect;
    const double boxArea = static_cast<double>(box.width - 1) * (box.height - 1);
    if (!(boxArea > minArea)) continue;
    contour.resize(c->total);
    cvCvtSeqToArray(c, contour.data());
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
  // The half-size step runs once on the whole picture (no page-sized copy of each channel
  // first: touching fresh memory costs more than the filtering on some machines); each
  // channel's half is then enlarged on its own.
  std::vector<cv::Mat> planes(outline::SearchedChannels(image));
  std::vector<cv::Mat> halves = outline::SmoothedHalves(image);
  std::vector<std::vector<int>> histograms(planes.size());
  RunOnThreads(static_cast<int>(planes.size()), [&](int c) {
    planes[c] = outline::EnlargedHalf(halves[c], area);
    halves[c].release();
    histograms[c] = Histogram(planes[c]);
  });
  const std::vector<Pass> passes = DistinctPasses(planes, histograms);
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

}  // namespace files
