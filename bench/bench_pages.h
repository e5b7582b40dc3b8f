#pragma once
// The page the image benchmarks work on: a 4000 x 3000 colour photograph's size in random
// bytes, the same in every run.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

inline const cv::Mat& BenchPage() {
  static const cv::Mat page = [] {
    cv::Mat m(3000, 4000, CV_8UC3);
    cv::theRNG().state = 12345;
    cv::randu(m, 0, 256);
    return m;
  }();
  return page;
}

// Counts the page's bytes once per iteration, so the figures read as bytes per second.
inline void SetPageBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BenchPage().total() *
                          BenchPage().elemSize());
}
