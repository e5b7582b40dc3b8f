// The bytes of a device's frames made into pages.
#include "scanning/frame_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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

TEST(FramePixelsTest, OneBitGreyHasSetBitsBlack) {
  // 10 pixels a line (2 bytes, 6 bits of padding), 2 lines.
  const std::vector<uint8_t> data = {0b10000000, 0b01000000, 0b00000000, 0b11111111};
  cv::Mat pixels;
  std::string error;
  ASSERT_TRUE(
      scanning::FramePixels(Frame(SANE_FRAME_GRAY, 10, 1, 2, 2), data.data(), 2, &pixels, &error));
  ASSERT_EQ(pixels.type(), CV_8UC1);
  ASSERT_EQ(pixels.size(), cv::Size(10, 2));
  EXPECT_EQ(pixels.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(pixels.at<uint8_t>(0, 1), 255);
  EXPECT_EQ(pixels.at<uint8_t>(0, 9), 0);  // second byte, its second bit
  EXPECT_EQ(pixels.at<uint8_t>(1, 0), 255);
}

TEST(FramePixelsTest, RgbBecomesBgrAndSixteenBitsKeepTheHighByte) {
  const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
  cv::Mat pixels;
  std::string error;
  ASSERT_TRUE(
      scanning::FramePixels(Frame(SANE_FRAME_RGB, 2, 8, 6, 1), rgb.data(), 1, &pixels, &error));
  EXPECT_EQ(pixels.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
  EXPECT_EQ(pixels.at<cv::Vec3b>(0, 1), cv::Vec3b(60, 50, 40));

  const std::vector<uint16_t> grey16 = {0x1234, 0xff01};
  ASSERT_TRUE(scanning::FramePixels(Frame(SANE_FRAME_GRAY, 2, 16, 4, 1),
                                    reinterpret_cast<const uint8_t*>(grey16.data()), 1, &pixels,
                                    &error));
  EXPECT_EQ(pixels.at<uint8_t>(0, 0), 0x12);
  EXPECT_EQ(pixels.at<uint8_t>(0, 1), 0xff);
}

TEST(FramePixelsTest, RefusesWhatItCannotRead) {
  const std::vector<uint8_t> data(64, 0);
  cv::Mat pixels;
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

TEST(FramePixelsTest, ModesOfThePage) {
  cv::Mat colour(2, 2, CV_8UC3, cv::Scalar(200, 100, 50));
  colour.at<cv::Vec3b>(0, 0) = {0, 0, 0};
  EXPECT_EQ(scanning::PageForMode(colour, scanning::Mode::Colour).type(), CV_8UC3);
  EXPECT_EQ(scanning::PageForMode(colour, scanning::Mode::Grey).type(), CV_8UC1);
  const cv::Mat lineart = scanning::PageForMode(colour, scanning::Mode::Lineart);
  ASSERT_EQ(lineart.type(), CV_8UC1);
  EXPECT_EQ(lineart.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(lineart.at<uint8_t>(1, 1), 0);  // a dark grey: below the middle
  cv::Mat light(1, 1, CV_8UC1, cv::Scalar(180));
  EXPECT_EQ(scanning::PageForMode(light, scanning::Mode::Lineart).at<uint8_t>(0, 0), 255);
}

}  // namespace
