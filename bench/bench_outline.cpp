// The sheet search on a 12-megapixel photograph: the full fixed-order search against the
// faster one, on a desk without a sheet (the whole search runs) and with a sheet. Each
// benchmark checks that both searches give the same quadrilateral.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "files/outline_detection.h"
#include "files/outline_search_fast.h"

namespace {

const cv::Size kPhotoSize(4000, 3000);

// CPU time of the whole process (all threads), in milliseconds: the work done, whatever the
// machine's other load.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A wooden desk: grain across the plane levels 50 to 100, camera blur and sensor noise.
cv::Mat Desk() {
  cv::Mat desk(kPhotoSize, CV_8UC3);
  desk.forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int* at) {
    const int y = at[0], x = at[1];
    const double grain =
        std::sin(x * 0.008 + 3 * std::sin(y * 0.002)) * 40 + std::sin(y * 0.05 + x * 0.0003) * 12;
    const int v = cv::saturate_cast<uchar>(85 + grain);
    pixel = cv::Vec3b(cv::saturate_cast<uchar>(v * 0.6), cv::saturate_cast<uchar>(v * 0.85),
                      static_cast<uchar>(v));
  });
  cv::Mat noise(kPhotoSize, CV_8UC3);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(9));
  desk += noise;
  cv::GaussianBlur(desk, desk, cv::Size(3, 3), 0.8);
  return desk;
}

cv::Mat DeskWithSheet() {
  cv::Mat photo = Desk();
  const cv::RotatedRect placed(cv::Point2f(2000, 1500), cv::Size2f(1900, 2600), 11);
  cv::Point2f p[4];
  placed.points(p);
  const std::vector<cv::Point> corners(p, p + 4);
  cv::fillConvexPoly(photo, corners, cv::Scalar(235, 238, 240), cv::LINE_AA);
  return photo;
}

const cv::Mat& Photo(bool sheet) {
  static const cv::Mat without = Desk();
  static const cv::Mat with = DeskWithSheet();
  return sheet ? with : without;
}

const std::vector<cv::Point>& Reference(bool sheet) {
  static const std::vector<cv::Point> without = files::FindDocumentQuadFullSearch(Photo(false));
  static const std::vector<cv::Point> with = files::FindDocumentQuadFullSearch(Photo(true));
  return sheet ? with : without;
}

template <bool kFast>
void BM_FindSheet(benchmark::State& state) {
  const bool sheet = state.range(0) != 0;
  const cv::Mat& photo = Photo(sheet);
  if (Reference(sheet).empty() == sheet) {
    state.SkipWithError("the photograph does not have the intended outcome");
    return;
  }
  std::vector<cv::Point> quad;
  const double cpuBefore = ProcessCpuMs();
  for (auto _ : state) {
    quad = kFast ? files::FindDocumentQuad(photo) : files::FindDocumentQuadFullSearch(photo);
    benchmark::DoNotOptimize(quad.data());
  }
  state.counters["all_threads_cpu_ms"] =
      (ProcessCpuMs() - cpuBefore) / static_cast<double>(state.iterations());
  if (quad != Reference(sheet)) state.SkipWithError("the searches disagree");
  state.SetLabel(sheet ? "sheet" : "no sheet");
}

}  // namespace

BENCHMARK(BM_FindSheet<false>)
    ->Name("FullSearch")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_FindSheet<true>)
    ->Name("FastSearch")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK_MAIN();
