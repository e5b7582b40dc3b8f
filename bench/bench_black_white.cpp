// Black and white of a 12-megapixel page (4000 x 3000, three channels) beside a plain copy of
// the same bytes, and beside the three-pass OpenCV route it replaces. Goal: the conversion
// costs at most twice the copy.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_pages.h"
#include "editing/black_white.h"

namespace {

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

void BM_BlackWhite(benchmark::State& state) {
  const cv::Mat& src = BenchPage();
  cv::Mat dst(src.size(), src.type());
  for (auto _ : state) {
    editing::BlackWhite(src, 120, dst);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

// cvtColor to grey, threshold, cvtColor back: the conversion written the obvious way.
void BM_BlackWhiteThreePass(benchmark::State& state) {
  const cv::Mat& src = BenchPage();
  cv::Mat grey, dst;
  for (auto _ : state) {
    cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, grey, 120, 255, cv::THRESH_BINARY);
    cv::cvtColor(grey, dst, cv::COLOR_GRAY2BGR);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

BENCHMARK(BM_CopyPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlackWhite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlackWhiteThreePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
