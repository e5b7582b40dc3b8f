// Black-and-white cleaning of photographed pages, side by side on the corpus of
// document_corpus.h (known truth): per page the F-measure of the black pixels, the share of the
// page wrongly black and the time, for
//   global    the editor's 黑白化: one threshold, 120, for the whole page;
//   adaptive  OpenCV adaptiveThreshold, mean of a 51 x 51 window minus C = 2 (the C of OpenCV's
//             own tutorial; the function has no defaults);
//   sauvola   ximgproc niBlackThreshold, BINARIZATION_SAUVOLA, k 0.34, R 128, window 51;
//   wolf      ximgproc niBlackThreshold, BINARIZATION_WOLF, k 0.5, window 51;
//   enhance   editing::EnhanceDocument (文档增强).
// Windows are 51 px at the corpus's 200 dpi. Then the time of a 12-megapixel page (the corpus's
// first photograph enlarged to 2912 x 4118) for enhance and sauvola, on two threads, with
// Google Benchmark. Goals: enhance mean F >= 95, every page >= 92, wrongly black <= 0.2 % on
// every page, 12 MP in at most 100 ms. `--write-corpus DIR` also saves every page's
// photograph, truth and enhance result as PNG.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>
#include <string>
#include <vector>

#include "document_corpus.h"
#include "editing/black_white.h"
#include "editing/document_enhance.h"

namespace {

constexpr int kWindow = 51;

cv::Mat Grey(const cv::Mat& photo) {
  if (photo.channels() == 1) return photo;
  cv::Mat grey;
  cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

cv::Mat Global(const cv::Mat& photo) {
  cv::Mat out;
  editing::BlackWhite(photo, 120, out);
  cv::Mat first;
  cv::extractChannel(out, first, 0);
  return first;
}

cv::Mat Adaptive(const cv::Mat& photo) {
  cv::Mat out;
  cv::adaptiveThreshold(Grey(photo), out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
                        kWindow, 2);
  return out;
}

cv::Mat Sauvola(const cv::Mat& photo) {
  cv::Mat out;
  cv::ximgproc::niBlackThreshold(Grey(photo), out, 255, cv::THRESH_BINARY, kWindow, 0.34,
                                 cv::ximgproc::BINARIZATION_SAUVOLA, 128);
  return out;
}

cv::Mat Wolf(const cv::Mat& photo) {
  cv::Mat out;
  cv::ximgproc::niBlackThreshold(Grey(photo), out, 255, cv::THRESH_BINARY, kWindow, 0.5,
                                 cv::ximgproc::BINARIZATION_WOLF, 128);
  return out;
}

cv::Mat Enhance(const cv::Mat& photo) { return editing::EnhanceDocument(photo); }

struct Method {
  const char* name;
  std::function<cv::Mat(const cv::Mat&)> run;
};

const std::vector<Method>& Methods() {
  static const std::vector<Method> methods = {{"global", Global},
                                              {"adaptive", Adaptive},
                                              {"sauvola", Sauvola},
                                              {"wolf", Wolf},
                                              {"enhance", Enhance}};
  return methods;
}

struct Sum {
  double f = 0, wrong = 0, ms = 0, minF = 1e9, maxWrong = 0;
};

// The corpus table; returns whether enhance met its quality goals.
bool PrintCorpusTable(const std::vector<CorpusPage>& corpus, const char* writeFolder) {
  std::printf("%-14s %5s", "page", "light");
  for (const Method& m : Methods()) std::printf(" | %-8s %6s %6s %5s", m.name, "F", "wrong%", "ms");
  std::printf("\n");
  std::vector<Sum> sums(Methods().size());
  for (size_t p = 0; p < corpus.size(); ++p) {
    const CorpusPage& page = corpus[p];
    std::printf("%-14s %4.0f%%", page.name.c_str(), page.darkestLight * 100);
    for (size_t i = 0; i < Methods().size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const cv::Mat result = Methods()[i].run(page.photograph);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      const CorpusScore score = ScorePage(result, page.truth);
      std::printf(" | %-8s %6.2f %6.3f %5.1f", "", score.fMeasure, score.wronglyBlack, ms);
      Sum& s = sums[i];
      s.f += score.fMeasure;
      s.wrong += score.wronglyBlack;
      s.ms += ms;
      s.minF = std::min(s.minF, score.fMeasure);
      s.maxWrong = std::max(s.maxWrong, score.wronglyBlack);
      if (writeFolder && std::strcmp(Methods()[i].name, "enhance") == 0) {
        const std::string base = std::string(writeFolder) + "/page" + std::to_string(p + 1);
        cv::imwrite(base + "-photo.png", page.photograph);
        cv::imwrite(base + "-truth.png", page.truth);
        cv::imwrite(base + "-enhance.png", result);
      }
    }
    std::printf("\n");
  }
  const double n = static_cast<double>(corpus.size());
  std::printf("%-14s %5s", "mean", "");
  for (const Sum& s : sums)
    std::printf(" | %-8s %6.2f %6.3f %5.1f", "", s.f / n, s.wrong / n, s.ms / n);
  std::printf("\n%-14s %5s", "worst", "");
  for (const Sum& s : sums) std::printf(" | %-8s %6.2f %6.3f %5s", "", s.minF, s.maxWrong, "");
  std::printf("\n");
  const Sum& ours = sums.back();
  const bool met = ours.f / n >= 95 && ours.minF >= 92 && ours.maxWrong <= 0.2;
  std::printf(
      "enhance quality goals (mean F >= 95, every page >= 92, wrongly black <= 0.2 %%): %s\n",
      met ? "met" : "NOT MET");
  return met;
}

const cv::Mat* g_twelveMegapixels = nullptr;

void BM_Enhance12MP(benchmark::State& state) {
  for (auto _ : state) {
    cv::Mat out = editing::EnhanceDocument(*g_twelveMegapixels);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_Sauvola12MP(benchmark::State& state) {
  for (auto _ : state) {
    cv::Mat out = Sauvola(*g_twelveMegapixels);
    benchmark::DoNotOptimize(out.data);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* writeFolder = nullptr;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write-corpus") == 0 && i + 1 < argc) {
      writeFolder = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  QGuiApplication app(restCount, rest.data());  // fonts for the corpus
  cv::setNumThreads(2);                         // the two cores the goal is stated for
  const std::vector<CorpusPage> corpus = MakeDocumentCorpus(12);
  PrintCorpusTable(corpus, writeFolder);

  cv::Mat twelve;
  cv::resize(corpus.front().photograph, twelve, cv::Size(2912, 4118), 0, 0, cv::INTER_LINEAR);
  g_twelveMegapixels = &twelve;
  benchmark::RegisterBenchmark("BM_Enhance12MP", BM_Enhance12MP)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_Sauvola12MP", BM_Sauvola12MP)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
