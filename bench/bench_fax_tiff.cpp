// The fax writer on an A4 page scanned at 300 dpi (2480 x 3508, three channels), drawn as the
// fitted view shows it (793 x 1123 at zoom 1.0, a 1683 x 2253 fax), beside its unavoidable core:
// the JPEG encode of the resampled page to a temporary file and its libjpeg decode. Goal: the
// whole writer costs at most 1.5 times that round trip. The other entries show where the rest
// of the time goes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "sending/fax_jpeg_decode.h"
#include "sending/fax_tiff_writer.h"
#include "sending/fax_tiff_writer_stages.h"

namespace {

constexpr int kDrawnWidth = 793, kDrawnHeight = 1123;
constexpr double kZoom = 1.0;

// White paper with lines of text-like strokes, a few grey and coloured boxes, a grey ramp and a
// photo-like noisy patch.
const cv::Mat& Page() {
  static const cv::Mat page = [] {
    cv::Mat m(3508, 2480, CV_8UC3, cv::Scalar(250, 250, 250));
    for (int line = 0; line < 60; ++line) {
      const int y = 300 + line * 48;
      cv::putText(m, "Varnel fax 0123456789 the quick brown fox jumps over", cv::Point(150, y),
                  cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(20, 20, 20), 3);
    }
    for (int i = 0; i < 8; ++i) {
      const int grey = 60 + 22 * i;
      cv::rectangle(m, cv::Rect(150 + i * 270, 3200, 240, 200), cv::Scalar(grey, grey, grey),
                    cv::FILLED);
    }
    cv::rectangle(m, cv::Rect(1700, 120, 600, 120), cv::Scalar(30, 60, 200), cv::FILLED);
    for (int x = 0; x < m.cols; ++x) {
      cv::line(m, cv::Point(x, 3420), cv::Point(x, 3507), cv::Scalar::all(255.0 * x / m.cols));
    }
    cv::Mat photo = m(cv::Rect(1500, 2000, 800, 600));
    cv::theRNG().state = 42;
    cv::randn(photo, cv::Scalar::all(128), cv::Scalar::all(50));
    return m;
  }();
  return page;
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_fax_XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return folder;
}

sending::FaxSize Size() { return sending::ComputeFaxSize(kDrawnWidth, kDrawnHeight, kZoom); }

const cv::Mat& Resampled() {
  static const cv::Mat resampled = [] {
    cv::Mat r;
    cv::resize(Page(), r, cv::Size(Size().width, Size().height), 0, 0, cv::INTER_NEAREST);
    return r;
  }();
  return resampled;
}

const std::vector<uint8_t>& DecodedRgb() {
  static const std::vector<uint8_t> rgb = [] {
    const std::string path = Folder() + "/decoded.jpg";
    cv::imwrite(path, Resampled());
    std::vector<uint8_t> out(size_t(Size().width) * Size().height * 3);
    sending::DecodeJpegRgb(path, Size().width, Size().height, out.data());
    std::remove(path.c_str());
    return out;
  }();
  return rgb;
}

void BM_WriteFaxTiff(benchmark::State& state) {
  const cv::Mat& page = Page();
  for (auto _ : state) {
    const sending::FaxTiffResult result =
        sending::WriteFaxTiff(page, 0, 0, kDrawnWidth, kDrawnHeight, kZoom, Folder());
    if (!result.ok) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result.page.data);
  }
}

void IgnoreRow(void*, int, const uint8_t* rgb) { benchmark::DoNotOptimize(rgb); }

// The round trip the writer cannot avoid: imwrite of the already resampled page and the libjpeg
// decode of every row (into libjpeg's own row buffer, nothing kept).
void BM_JpegRoundTrip(benchmark::State& state) {
  const cv::Mat& resampled = Resampled();
  const std::string path = Folder() + "/roundtrip.jpg";
  for (auto _ : state) {
    cv::imwrite(path, resampled);
    if (sending::DecodeJpegRows(path, Size().width, Size().height, IgnoreRow, nullptr) !=
        sending::JpegDecodeResult::kOk) {
      state.SkipWithError("decode failed");
    }
  }
  std::remove(path.c_str());
}

void BM_Resample(benchmark::State& state) {
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(Page(), out, cv::Size(Size().width, Size().height), 0, 0, cv::INTER_NEAREST);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_PackFaxRows(benchmark::State& state) {
  const std::vector<uint8_t>& rgb = DecodedRgb();
  for (auto _ : state) {
    std::vector<uint8_t> packed = sending::PackFaxRows(rgb.data(), Size().width, Size().height);
    benchmark::DoNotOptimize(packed.data());
  }
}

// The same threshold written plainly, per pixel in double precision: what the packer replaces.
void BM_PackFaxRowsPlainDouble(benchmark::State& state) {
  const std::vector<uint8_t>& rgb = DecodedRgb();
  const int width = Size().width, height = Size().height;
  for (auto _ : state) {
    std::vector<uint8_t> packed(size_t(width / 8 + 1) * height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        if (sending::IsFaxWhite(p[0], p[1], p[2])) {
          packed[size_t(y) * (width / 8 + 1) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    benchmark::DoNotOptimize(packed.data());
  }
}

void BM_EncodeG4Tiff(benchmark::State& state) {
  std::vector<uint8_t> packed =
      sending::PackFaxRows(DecodedRgb().data(), Size().width, Size().height);
  const std::string path = Folder() + "/encode.tif";
  std::tm local{};
  for (auto _ : state) {
    std::remove(path.c_str());
    const std::string error =
        sending::WriteG4Tiff(path, packed, Size().width, Size().height, local);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  std::remove(path.c_str());
}

// Reading the fax back and checking it against the packed rows, into a page buffer that is
// already there (as the writer reuses the resampled page's).
void BM_ReadFaxBack(benchmark::State& state) {
  const std::string path = Folder() + "/readback.tif";
  std::vector<uint8_t> packed =
      sending::PackFaxRows(DecodedRgb().data(), Size().width, Size().height);
  std::remove(path.c_str());
  sending::WriteG4Tiff(path, packed, Size().width, Size().height, std::tm{});
  cv::Mat page(Size().height, Size().width, CV_8UC3);
  for (auto _ : state) {
    if (!sending::ReadFaxTiffBack(path, packed, Size().width, Size().height, page)) {
      state.SkipWithError("read back failed");
    }
    benchmark::DoNotOptimize(page.data);
  }
  std::remove(path.c_str());
}

// OpenCV's own loader on the same file, for comparison.
void BM_ReadFaxBackImread(benchmark::State& state) {
  const std::string path = Folder() + "/imread.tif";
  std::vector<uint8_t> packed =
      sending::PackFaxRows(DecodedRgb().data(), Size().width, Size().height);
  std::remove(path.c_str());
  sending::WriteG4Tiff(path, packed, Size().width, Size().height, std::tm{});
  for (auto _ : state) {
    cv::Mat page = cv::imread(path, cv::IMREAD_COLOR);
    benchmark::DoNotOptimize(page.data);
  }
  std::remove(path.c_str());
}

// The round trip first: run after the writer it comes out slower on some machines, which would
// flatter the writer's ratio.
BENCHMARK(BM_JpegRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFaxTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackFaxRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackFaxRowsPlainDouble)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeG4Tiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFaxBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFaxBackImread)->Unit(benchmark::kMillisecond)->UseRealTime();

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
