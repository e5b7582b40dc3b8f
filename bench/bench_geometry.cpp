// Quarter turn and crop of a 12-megapixel page (4000 x 3000, three channels) beside a plain
// copy of the same bytes into a buffer made once. Goal: a quarter turn into such a buffer costs
// at most three times the copy. The turn into a new buffer, the warpAffine form of the turn
// and the crop over the whole canvas of twice the page's size (the straightforward route) run
// beside them for comparison.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_pages.h"
#include "editing/crop.h"
#include "editing/perspective.h"
#include "editing/rotate_page.h"

namespace {

// A photographed sheet: a quadrilateral over most of the page whose left edge leans by far
// more than 10 pixels, in crop-canvas pixels (the page lies at (2000, 1500)).
editing::CropCorners LeaningSheet() {
  return editing::CropCorners{cv::Point(2000 + 700, 1500 + 150), cv::Point(2000 + 3700, 1500 + 450),
                              cv::Point(2000 + 300, 1500 + 2850),
                              cv::Point(2000 + 3400, 1500 + 2700)};
}

// An upright sheet with perspective: only the warp runs.
editing::CropCorners UprightSheet() {
  return editing::CropCorners{cv::Point(2000 + 300, 1500 + 150), cv::Point(2000 + 3700, 1500 + 300),
                              cv::Point(2000 + 302, 1500 + 2850),
                              cv::Point(2000 + 3500, 1500 + 2700)};
}

void BM_CopyPage(benchmark::State& state) {
  const cv::Mat& src = BenchPage();
  cv::Mat dst(src.size(), src.type());
  for (auto _ : state) {
    src.copyTo(dst);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

// Into a buffer made once, as the copy writes into one: the turn itself.
void BM_QuarterTurn(benchmark::State& state) {
  cv::Mat turned;
  for (auto _ : state) {
    editing::TurnQuarter(BenchPage(), true, turned);
    benchmark::DoNotOptimize(turned.data);
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

// The same on one thread, beside the copy, which runs on one.
void BM_QuarterTurnOneThread(benchmark::State& state) {
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  cv::Mat turned;
  for (auto _ : state) {
    editing::TurnQuarter(BenchPage(), true, turned);
    benchmark::DoNotOptimize(turned.data);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(threads);
  SetPageBytes(state);
}

// Into a new buffer every time, as the page's turn does: the turn and the first touch of
// fresh memory.
void BM_QuarterTurnNewBuffer(benchmark::State& state) {
  for (auto _ : state) {
    cv::Mat turned = editing::TurnQuarter(BenchPage(), true);
    benchmark::DoNotOptimize(turned.data);
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

void BM_QuarterTurnWarpAffine(benchmark::State& state) {
  const cv::Matx23f m = editing::RotationMatrix(90, BenchPage().size());
  const cv::Size size = editing::RotatedSize(90, BenchPage().size());
  for (auto _ : state) {
    cv::Mat turned = editing::QuadrangleSubPix(BenchPage(), m, size);
    benchmark::DoNotOptimize(turned.data);
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

void CropBench(benchmark::State& state, editing::CropCorners corners) {
  for (auto _ : state) {
    cv::Mat cut = CropQuad(BenchPage(), corners);
    benchmark::DoNotOptimize(cut.data);
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

void BM_CropLeaning(benchmark::State& state) { CropBench(state, LeaningSheet()); }
void BM_CropUpright(benchmark::State& state) { CropBench(state, UprightSheet()); }

// The whole canvas built, turned and warped, then the rectangle cut out.
void BM_CropLeaningWholeCanvas(benchmark::State& state) {
  const cv::Mat& page = BenchPage();
  for (auto _ : state) {
    editing::CropCorners c = LeaningSheet();
    cv::Mat canvas = cv::Mat::zeros(page.rows * 2, page.cols * 2, page.type());
    page.copyTo(canvas(cv::Rect(page.cols / 2, page.rows / 2, page.cols, page.rows)));
    const editing::StraightenPlan plan = editing::PlanStraighten(c.tl, c.tr, c.bl, c.br);
    cv::Mat turned, straight;
    cv::warpAffine(canvas, turned, plan.turn, canvas.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT);
    cv::warpPerspective(turned, straight, plan.perspective, canvas.size(), cv::INTER_CUBIC,
                        cv::BORDER_CONSTANT);
    cv::Mat cut = straight(editing::CutRectangle(c.tl, c.tr, c.bl, canvas.size())).clone();
    benchmark::DoNotOptimize(cut.data);
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

BENCHMARK(BM_CopyPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuarterTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuarterTurnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuarterTurnNewBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuarterTurnWarpAffine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropUpright)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropLeaning)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropLeaningWholeCanvas)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
