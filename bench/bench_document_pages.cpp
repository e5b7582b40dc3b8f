// A document of twenty 12-megapixel photographs (4000 x 3000 JPEG files): the time from asking
// for another page to that page being in place (read, published, fitted; the median of every
// switch), and the memory the process holds with one photograph open and with all twenty open
// after every page was shown once. Goals: at most 150 ms a switch; twenty at most 1.5 times
// one plus the twenty files' sizes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "editing/edit_history.h"
#include "files/document_pages.h"
#include "files/image_files.h"
#include "view/app_state.h"

namespace {

constexpr int kPages = 20;

// Photograph-like pages (gradients, shapes, sensor noise), each a little different.
std::vector<std::string> MakePhotos(const QTemporaryDir& dir) {
  std::vector<std::string> paths;
  cv::Mat base(3000, 4000, CV_8UC3);
  for (int y = 0; y < base.rows; ++y) {
    cv::Vec3b* row = base.ptr<cv::Vec3b>(y);
    for (int x = 0; x < base.cols; ++x) {
      row[x] = cv::Vec3b(static_cast<uint8_t>(40 + x / 25), static_cast<uint8_t>(30 + y / 20),
                         static_cast<uint8_t>(90 + (x + y) / 60));
    }
  }
  cv::theRNG().state = 2026;
  for (int i = 0; i < kPages; ++i) {
    cv::Mat page = base.clone();
    for (int j = 0; j < 12; ++j) {
      const cv::Point centre(cv::theRNG().uniform(0, 4000), cv::theRNG().uniform(0, 3000));
      cv::circle(page, centre, cv::theRNG().uniform(50, 500),
                 cv::Scalar(cv::theRNG().uniform(0, 256), cv::theRNG().uniform(0, 256),
                            cv::theRNG().uniform(0, 256)),
                 -1, cv::LINE_AA);
    }
    cv::Mat noise(page.size(), CV_16SC3);
    cv::randu(noise, cv::Scalar::all(-3), cv::Scalar::all(4));
    cv::add(page, noise, page, cv::noArray(), CV_8UC3);
    const std::string path = dir.filePath(QString("photo%1.jpg").arg(i)).toStdString();
    cv::imwrite(path, page, {cv::IMWRITE_JPEG_QUALITY, 90});
    paths.push_back(path);
  }
  return paths;
}

// Resident bytes now, after freed memory went back to the system.
double ResidentMegabytes() {
  malloc_trim(0);
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void WaitForHistories(view::AppState& state) {
  if (state.History) state.History->WaitForCompaction();
  for (const view::HeldPage& page : state.Pages.pages) {
    if (page.history) page.history->WaitForCompaction();
  }
}

void BM_TwentyPhotographs(benchmark::State& bench) {
  QTemporaryDir dir;
  const std::vector<std::string> photos = MakePhotos(dir);
  double filesMegabytes = 0;
  for (const std::string& path : photos) {
    filesMegabytes += static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  }
  std::vector<double> switches;
  double one = 0, twenty = 0;
  for (auto _ : bench) {
    auto state = std::make_unique<view::AppState>();
    const double before = ResidentMegabytes();
    files::OpenImageFile(*state, photos[0]);
    WaitForHistories(*state);
    one = ResidentMegabytes() - before;
    files::InsertPageFiles(*state, 1, std::vector<std::string>(photos.begin() + 1, photos.end()));
    for (int round = 0; round < 2; ++round) {
      for (int i = 1; i <= kPages; ++i) {
        const auto start = std::chrono::steady_clock::now();
        files::ShowPage(*state, i % kPages);
        switches.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
      }
    }
    WaitForHistories(*state);
    twenty = ResidentMegabytes() - before;
    state.reset();
  }
  std::sort(switches.begin(), switches.end());
  bench.counters["switch_median_ms"] = switches[switches.size() / 2];
  bench.counters["one_MB"] = one;
  bench.counters["twenty_MB"] = twenty;
  bench.counters["files_MB"] = filesMegabytes;
  bench.counters["twenty_over_allowed"] = twenty / (1.5 * one + filesMegabytes);
}
BENCHMARK(BM_TwentyPhotographs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
