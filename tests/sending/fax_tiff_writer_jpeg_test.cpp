// The fax writer's JPEG decode: the same samples as a plain libjpeg decode, grey widened to three
// samples, and files libjpeg rejects or warns about reported instead of ending the process.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "sending/fax_jpeg_decode.h"

namespace {

using sending::DecodeJpegRgb;
using sending::JpegDecodeResult;

// Each test gets its own temporary folder, which goes away with the fixture; a fatal failure in
// SetUp keeps the test body from running without one.
class FaxJpegDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  static std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    // The unnamed stream closes at the end of this statement, so the file is complete before it is
    // decoded. An empty vector still creates a file, of zero bytes.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  QTemporaryDir dir_;
};

cv::Mat Noise(int cols, int rows, int type) {
  cv::Mat m(rows, cols, type);
  // Resetting the generator makes calls with the same size and type return the same samples. The
  // upper bound of randu is exclusive, so values run from 0 to 255.
  cv::theRNG().state = 99;
  cv::randu(m, 0, 256);
  return m;
}

TEST_F(FaxJpegDecodeTest, ColourAndGreyComeBackAsRedGreenBlue) {
  // OpenCV's own decoder (the same libjpeg) as the reference; it hands out blue-green-red.
  for (int type : {CV_8UC3, CV_8UC1}) {
    const std::string path = Path("page.jpg");
    // Neither 37 nor 21 is a multiple of JPEG's 8-sample blocks, so the right and bottom blocks
    // are only partly used. JPEG is lossy, so the reference is a second decode, not the noise
    // itself.
    ASSERT_TRUE(cv::imwrite(path, Noise(37, 21, type)));
    cv::Mat reference = cv::imread(path, cv::IMREAD_COLOR);
    cv::cvtColor(reference, reference, cv::COLOR_BGR2RGB);
    // The filler 7 makes samples the decoder never wrote show up as differences.
    std::vector<uint8_t> rgb(37 * 21 * 3, 7);
    ASSERT_EQ(DecodeJpegRgb(path, 37, 21, rgb.data()), JpegDecodeResult::kOk) << type;
    EXPECT_EQ(rgb, std::vector<uint8_t>(reference.data, reference.data + rgb.size())) << type;
  }
}

TEST_F(FaxJpegDecodeTest, BadFilesAreReportedNotFatal) {
  ASSERT_TRUE(cv::imwrite(Path("whole.jpg"), Noise(64, 48, CV_8UC3)));
  const std::vector<char> whole = ReadBytes(Path("whole.jpg"));
  WriteBytes(Path("cut.jpg"), std::vector<char>(whole.begin(), whole.begin() + whole.size() / 2));
  // Forty bytes cannot hold even one complete 64-entry quantization table.
  WriteBytes(Path("header.jpg"), std::vector<char>(whole.begin(), whole.begin() + 40));
  WriteBytes(Path("text.jpg"), {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  WriteBytes(Path("empty.jpg"), {});
  struct Case {
    const char* name;
    int width, height;
    JpegDecodeResult result;
  };
  const Case cases[] = {
      {"whole.jpg", 64, 48, JpegDecodeResult::kOk},
      {"whole.jpg", 63, 48, JpegDecodeResult::kDecodeFailed},  // not the expected size
      {"whole.jpg", 64, 49, JpegDecodeResult::kDecodeFailed},
      {"cut.jpg", 64, 48, JpegDecodeResult::kDecodeFailed},  // libjpeg warns and pads with grey
      {"header.jpg", 64, 48, JpegDecodeResult::kDecodeFailed},
      {"text.jpg", 64, 48, JpegDecodeResult::kDecodeFailed},  // libjpeg's error_exit
      {"empty.jpg", 64, 48, JpegDecodeResult::kDecodeFailed},
      {"missing.jpg", 64, 48, JpegDecodeResult::kOpenFailed},
  };
  // One buffer serves every case: 65 x 49 exceeds the largest size asked for, 64 x 49.
  std::vector<uint8_t> rgb(65 * 49 * 3);
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeJpegRgb(Path(c.name), c.width, c.height, rgb.data()), c.result)
        << c.name << " " << c.width << " x " << c.height;
  }
}

}  // namespace
