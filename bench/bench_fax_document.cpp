// A ten-page fax: WriteFaxDocument of ten A4 pages scanned at 300 dpi (2480 x 3508, three
// channels, each drawn as the fitted view shows it: 793 x 1123 at zoom 1.0, a 1683 x 2253 fax)
// beside ten one-page writes of the same pages. Goal: the document costs at most 0.7 times the
// ten one-page writes, its pages' rendering overlapping on both cores. The "ratio" counter of the
// document's entries is that figure, against the one-page entry run first; the goal is for the
// editor's case, keepPages:1.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "sending/fax_tiff_writer.h"

namespace {

constexpr int kPages = 10;
constexpr int kDrawnWidth = 793, kDrawnHeight = 1123;
constexpr double kZoom = 1.0;

// Ten letter-like pages: lines of text-like strokes (a different line on each page), a few grey
// boxes, a grey ramp and a photo-like noisy patch.
const std::vector<cv::Mat>& Pages() {
  static const std::vector<cv::Mat> pages = [] {
    std::vector<cv::Mat> out;
    cv::theRNG().state = 42;
    for (int p = 0; p < kPages; ++p) {
      cv::Mat m(3508, 2480, CV_8UC3, cv::Scalar(250, 250, 250));
      for (int line = 0; line < 60; ++line) {
        cv::putText(m, "Varnel fax page " + std::to_string(p + 1) + " line " + std::to_string(line),
                    cv::Point(150, 300 + line * 48), cv::FONT_HERSHEY_SIMPLEX, 1.6,
                    cv::Scalar(20, 20, 20), 3);
      }
      for (int i = 0; i < 8; ++i) {
        const int grey = 60 + 22 * i;
        cv::rectangle(m, cv::Rect(150 + i * 270, 3200, 240, 200), cv::Scalar::all(grey),
                      cv::FILLED);
      }
      for (int x = 0; x < m.cols; ++x) {
        cv::line(m, cv::Point(x, 3420), cv::Point(x, 3507), cv::Scalar::all(255.0 * x / m.cols));
      }
      cv::Mat photo = m(cv::Rect(1500, 2000, 800, 600));
      cv::randn(photo, cv::Scalar::all(128), cv::Scalar::all(50));
      out.push_back(m);
    }
    return out;
  }();
  return pages;
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_doc_XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return folder;
}

double tenOnePageSeconds = 0;  // per iteration, from the entry run first

void BM_TenOnePageWrites(benchmark::State& state) {
  const std::vector<cv::Mat>& pages = Pages();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const cv::Mat& page : pages) {
      const sending::FaxTiffResult result =
          sending::WriteFaxTiff(page, 0, 0, kDrawnWidth, kDrawnHeight, kZoom, Folder());
      if (!result.ok) state.SkipWithError(result.error.c_str());
      benchmark::DoNotOptimize(result.page.data);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  tenOnePageSeconds = seconds / static_cast<double>(state.iterations());
}

// state.range(0): whether the pages read back are kept (the editor's preview) or not (the
// command line, which wants the file alone).
void BM_TenPageDocument(benchmark::State& state) {
  const bool keepPages = state.range(0) != 0;
  std::vector<sending::FaxPageInput> inputs;
  for (const cv::Mat& page : Pages()) {
    inputs.push_back(sending::FaxPageInput{page, 0, 0, kDrawnWidth, kDrawnHeight, kZoom});
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const sending::FaxDocumentResult result =
        sending::WriteFaxDocument(inputs, Folder(), keepPages);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result.pages.data());
  }
  if (tenOnePageSeconds > 0) {
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / tenOnePageSeconds;
  }
}

// The one-page writes first: the ratio is taken against them.
BENCHMARK(BM_TenOnePageWrites)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenPageDocument)
    ->ArgName("keepPages")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(Folder(), error);
  return 0;
}
