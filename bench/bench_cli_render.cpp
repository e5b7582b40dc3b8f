// varnel-fax render of a 12-megapixel JPEG photograph, run as a whole process, beside
// ImageMagick's convert doing the same job as a process: resize to the same fax size,
// threshold, Group 4 TIFF. Goal: varnel-fax takes at most 0.15 of ImageMagick's time.
// Real time (the work is in the child processes); child_cpu_ms is the children's CPU time per
// run, which a busy machine disturbs less. The ratio of both is printed at the end.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "platform/process.h"
#include "process_bench.h"

namespace {

constexpr const char* kImageMagick = "/usr/bin/convert";  // the Debian package's program

struct Setup : bench_support::ProcessSetup {
  std::string photo, output;
  int faxWidth = 0, faxHeight = 0;
};

// A 4000 x 3000 photograph-like picture: smooth light, objects with edges, fine texture and
// sensor noise, saved as a JPEG of quality 90 (about what a camera writes).
void WritePhoto(const std::string& path) {
  cv::Mat photo(3000, 4000, CV_8UC3);
  for (int y = 0; y < photo.rows; ++y) {
    cv::Vec3b* row = photo.ptr<cv::Vec3b>(y);
    for (int x = 0; x < photo.cols; ++x) {
      row[x] = cv::Vec3b(static_cast<uchar>(90 + 60 * x / photo.cols),
                         static_cast<uchar>(120 + 80 * y / photo.rows),
                         static_cast<uchar>(150 + 50 * (x + y) / (photo.cols + photo.rows)));
    }
  }
  cv::rectangle(photo, {600, 500}, {2600, 2500}, {235, 235, 230}, cv::FILLED);
  for (int line = 0; line < 30; ++line) {
    cv::putText(photo, "Invoice line " + std::to_string(line) + ": 1234.56 EUR",
                {700, 600 + line * 60}, cv::FONT_HERSHEY_SIMPLEX, 1.6, {30, 30, 30}, 3);
  }
  cv::circle(photo, {3300, 1200}, 500, {40, 90, 160}, cv::FILLED);
  cv::Mat texture(photo.size(), CV_8UC3);
  cv::theRNG().state = 2024;
  cv::randn(texture, 0, 40);
  cv::GaussianBlur(texture, texture, {0, 0}, 2.0);
  cv::Mat noise(photo.size(), CV_8UC3);
  cv::randn(noise, 0, 6);
  photo += texture;
  photo += noise;
  cv::imwrite(path, photo, {cv::IMWRITE_JPEG_QUALITY, 90});
}

bool ReadSize(const std::string& path, int& width, int& height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  TIFFClose(tiff);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return w > 0 && h > 0;
}

std::vector<std::string> VarnelFaxRender(const Setup& s) {
  return {VARNEL_FAX, "render", s.photo, "-o", s.output};
}

std::vector<std::string> ImageMagickConvert(const Setup& s) {
  const std::string size = std::to_string(s.faxWidth) + "x" + std::to_string(s.faxHeight) + "!";
  return {kImageMagick, s.photo,   "-resize",   size,     "-threshold", "50%",
          "-type",      "bilevel", "-compress", "Group4", s.output};
}

std::string Prepare(Setup& s) {
  s.photo = s.folder + "/photo.jpg";
  s.output = s.folder + "/fax.tif";
  setenv("VARNEL_PROGRAM_FOLDER", s.folder.c_str(), 1);
  WritePhoto(s.photo);
  const platform::ProcessResult render = platform::RunProcess(VarnelFaxRender(s));
  if (!render.Succeeded() || !ReadSize(s.output, s.faxWidth, s.faxHeight)) {
    return "varnel-fax render failed: " + render.errorOutput;
  }
  const platform::ProcessResult version = platform::RunProcess({kImageMagick, "-version"});
  if (!version.Succeeded() || version.output.find("ImageMagick") == std::string::npos) {
    return std::string(kImageMagick) + " is not ImageMagick (scripts/bench installs it)";
  }
  return "";
}

void RunAsProcess(benchmark::State& state, std::vector<std::string> (*command)(const Setup&)) {
  const Setup& s = bench_support::OnceSetup<Setup>(Prepare);
  if (!bench_support::RunAsProcess(state, s, command)) return;
  state.counters["fax_pixels"] = static_cast<double>(s.faxWidth) * s.faxHeight;
}

void BM_VarnelFaxRender(benchmark::State& state) { RunAsProcess(state, VarnelFaxRender); }
void BM_ImageMagickConvert(benchmark::State& state) { RunAsProcess(state, ImageMagickConvert); }

BENCHMARK(BM_VarnelFaxRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ImageMagickConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  bench_support::RatioReporter reporter("BM_VarnelFaxRender", "BM_ImageMagickConvert",
                                        "varnel-fax render / ImageMagick convert", 0.150);
  return bench_support::RunWithRatio(argc, argv, reporter);
}
