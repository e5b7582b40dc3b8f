// The bytes of a device's frames made into pages.
#include "scanning/frame_pixels.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

// Describes a frame that is complete in itself (last_frame is set). The bytes per line are given
// apart from the width, so a test can add padding or make a line too short.
SANE_Parameters Frame(SANE_Frame format, int width, int depth, int bytesPerLine, int lines) {
  SANE_Parameters p{};
  p.format = format;
  p.last_frame = SANE_TRUE;
  p.pixels_per_line = width;
  p.depth = depth;
  p.bytes_per_line = bytesPerLine;
  p.lines = lines;
  return p;
}

// A picture over the buffer's bytes (the buffer keeps them).
cv::Mat Picture(const platform::PixelBuffer& p) {
  // The Mat only borrows the memory, so the buffer must outlive it. The cast is needed because
  // this constructor takes a non-const pointer, and writes through the Mat do change the buffer.
  // The stride is passed on so that rows are found even if they are padded.
  return cv::Mat(p.Rows(), p.Cols(), CV_8UC(p.Channels()), const_cast<uint8_t*>(p.Data()),
                 p.Stride());
}

platform::PixelBuffer Buffer(const cv::Mat& picture) {
  platform::PixelBuffer buffer(picture.rows, picture.cols, picture.channels());
  // copyTo writes into the buffer only because the target already has the picture's size and type.
  // With a mismatch OpenCV would allocate new memory for the temporary Mat and the buffer would
  // stay unfilled.
  picture.copyTo(Picture(buffer));
  return buffer;
}

TEST(FramePixelsTest, OneBitGreyHasSetBitsBlack) {
  // 10 pixels a line (2 bytes, 6 bits of padding), 2 lines.
  const std::vector<uint8_t> data = {0b10000000, 0b01000000, 0b00000000, 0b11111111};
  platform::PixelBuffer pixels;
  std::string error;
  ASSERT_TRUE(
      scanning::FramePixels(Frame(SANE_FRAME_GRAY, 10, 1, 2, 2), data.data(), 2, &pixels, &error));
  ASSERT_EQ(pixels.Channels(), 1);
  ASSERT_EQ(pixels.Cols(), 10);
  ASSERT_EQ(pixels.Rows(), 2);
  EXPECT_EQ(pixels.Row(0)[0], 0);
  EXPECT_EQ(pixels.Row(0)[1], 255);
  EXPECT_EQ(pixels.Row(0)[9], 0);  // second byte, its second bit
  // The second line starts at byte 2, after the first line's padding. Its first byte is 0, so the
  // pixel is white; the set bits of byte 3 reach only pixels 8 and 9.
  EXPECT_EQ(pixels.Row(1)[0], 255);
}

TEST(FramePixelsTest, RgbBecomesBgrAndSixteenBitsKeepTheHighByte) {
  // Two lines of two pixels with two bytes of padding each.
  const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 0, 0, 11, 21, 31, 41, 51, 61, 0, 0};
  platform::PixelBuffer pixels;
  std::string error;
  ASSERT_TRUE(
      scanning::FramePixels(Frame(SANE_FRAME_RGB, 2, 8, 8, 2), rgb.data(), 2, &pixels, &error));
  const cv::Mat picture = Picture(pixels);
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 1), cv::Vec3b(60, 50, 40));
  // Checks that lines are found by bytes_per_line: the second line starts at byte 8, not 6, so its
  // second pixel is 41, 51, 61, reversed to 61, 51, 41.
  EXPECT_EQ(picture.at<cv::Vec3b>(1, 1), cv::Vec3b(61, 51, 41));

  // The samples are stored in the machine's own byte order, so the high byte of 0x1234 is 0x12 on
  // any host. Taking the wrong byte would give 0x34.
  const std::vector<uint16_t> grey16 = {0x1234, 0xff01};
  ASSERT_TRUE(scanning::FramePixels(Frame(SANE_FRAME_GRAY, 2, 16, 4, 1),
                                    reinterpret_cast<const uint8_t*>(grey16.data()), 1, &pixels,
                                    &error));
  EXPECT_EQ(pixels.Row(0)[0], 0x12);
  EXPECT_EQ(pixels.Row(0)[1], 0xff);
}

TEST(FramePixelsTest, RefusesWhatItCannotRead) {
  // 64 bytes are more than any frame below asks for, so each refusal comes from the frame's
  // description and not from a lack of data.
  const std::vector<uint8_t> data(64, 0);
  platform::PixelBuffer pixels;
  std::string error;
  EXPECT_FALSE(
      scanning::FramePixels(Frame(SANE_FRAME_RGB, 8, 1, 3, 1), data.data(), 1, &pixels, &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(
      scanning::FramePixels(Frame(SANE_FRAME_GRAY, 8, 4, 4, 1), data.data(), 1, &pixels, &error));
  // A line shorter than its pixels.
  EXPECT_FALSE(
      scanning::FramePixels(Frame(SANE_FRAME_GRAY, 8, 8, 4, 1), data.data(), 1, &pixels, &error));
}

TEST(FramePixelsTest, BandsMergeIntoBgrOnlyWhenTheyMatch) {
  platform::PixelBuffer bands[3] = {Buffer(cv::Mat(2, 3, CV_8UC1, cv::Scalar(1))),
                                    Buffer(cv::Mat(2, 3, CV_8UC1, cv::Scalar(2))),
                                    Buffer(cv::Mat(2, 3, CV_8UC1, cv::Scalar(3)))};
  // Band i becomes channel i, with no reordering: the values 1, 2, 3 come out as 1, 2, 3.
  const platform::PixelBuffer merged = scanning::MergeBands(bands);
  ASSERT_EQ(merged.Channels(), 3);
  EXPECT_EQ(Picture(merged).at<cv::Vec3b>(1, 2), cv::Vec3b(1, 2, 3));
  // Three rows against two in the other bands, then an empty band: either way the result is an
  // empty buffer, with no partial merge.
  bands[2] = Buffer(cv::Mat(3, 3, CV_8UC1, cv::Scalar(3)));
  EXPECT_TRUE(scanning::MergeBands(bands).Empty());
  bands[2] = {};
  EXPECT_TRUE(scanning::MergeBands(bands).Empty());
}

TEST(FramePixelsTest, ModesOfThePage) {
  // In BGR order the grey level is about 0.114 * 200 + 0.587 * 100 + 0.299 * 50 = 96, under the
  // middle and so black in lineart. The grey page of 180 further down lies above it and turns
  // white.
  cv::Mat colour(2, 2, CV_8UC3, cv::Scalar(200, 100, 50));
  colour.at<cv::Vec3b>(0, 0) = {0, 0, 0};
  const platform::PixelBuffer page = Buffer(colour);
  EXPECT_EQ(scanning::PageForMode(page, scanning::Mode::Colour).Channels(), 3);
  EXPECT_EQ(scanning::PageForMode(page, scanning::Mode::Grey).Channels(), 1);
  const platform::PixelBuffer lineart = scanning::PageForMode(page, scanning::Mode::Lineart);
  ASSERT_EQ(lineart.Channels(), 1);
  EXPECT_EQ(lineart.Row(0)[0], 0);
  EXPECT_EQ(lineart.Row(1)[1], 0);  // a dark grey: below the middle
  const platform::PixelBuffer light = Buffer(cv::Mat(1, 1, CV_8UC1, cv::Scalar(180)));
  EXPECT_EQ(scanning::PageForMode(light, scanning::Mode::Lineart).Row(0)[0], 255);
  // A grey page stays the same bytes in grey mode.
  EXPECT_EQ(scanning::PageForMode(light, scanning::Mode::Grey).Data(), light.Data());
}

// A colour device's page in grey mode reads as the editor's own grey conversion would make it.
TEST(FramePixelsTest, GreyOfColourMatchesTheEditorsConversion) {
  cv::Mat colour(16, 64, CV_8UC3);
  // The upper bound is exclusive, so 256 lets every byte value occur. White, pure red and pure
  // blue are then set by hand so that these extremes are covered whatever the random values are.
  cv::randu(colour, cv::Scalar::all(0), cv::Scalar::all(256));
  colour.at<cv::Vec3b>(0, 0) = {255, 255, 255};
  colour.at<cv::Vec3b>(0, 1) = {0, 0, 255};
  colour.at<cv::Vec3b>(0, 2) = {255, 0, 0};
  cv::Mat expected;
  cv::cvtColor(colour, expected, cv::COLOR_BGR2GRAY);
  const platform::PixelBuffer grey = scanning::PageForMode(Buffer(colour), scanning::Mode::Grey);
  // The comparison gives a mask that is non-zero where two pixels differ, so a single level of
  // rounding difference anywhere fails the test.
  EXPECT_EQ(cv::countNonZero(Picture(grey) != expected), 0);
}

}  // namespace
