// The levels stretch: rounding, saturation at both ends, the untouched 4th channel, refusals.
#include "editing/levels.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplyLevelsTest, StretchesRoundsAndSaturates) {
  struct Case {
    int low, high, value, expected;
  };
  // The expected value is (value - low) * 255 / (high - low), clamped to 0..255. Exact halves go
  // to the even neighbour, so 42.5 becomes 42 while 127.5 becomes 128.
  const Case cases[] = {
      {0, 255, 77, 77},                         // identity
      {3, 255, 3, 0},                           // at low
      {3, 255, 2, 0},                           // below low saturates
      {3, 255, 4, 1},                           // 252/252... (4-3)*255/252 = 1.0119 -> 1
      {3, 255, 129, 128},                       // 126*255/252 = 127.5 -> 128 (half to even)
      {3, 255, 255, 255},  {0, 252, 251, 254},  // 251*255/252 = 253.98 -> 254
      {0, 252, 252, 255},                       // at high
      {0, 252, 253, 255},                       // above high saturates
      {50, 200, 125, 128},                      // 75*255/150 = 127.5 -> 128
      {0, 6, 1, 42},                            // 42.5 -> 42 (half to even)
      {0, 6, 3, 128},                           // 127.5 -> 128
      {100, 101, 100, 0},  {100, 101, 101, 255},
  };
  for (const Case& c : cases) {
    // ApplyLevels writes into the image it is given, so each case needs a fresh pixel. A reused
    // one would carry the previous result into the next stretch.
    cv::Mat image(1, 1, CV_8UC3, cv::Scalar::all(c.value));
    ASSERT_EQ(editing::ApplyLevels(image, c.low, c.high), 1);
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b::all(c.expected))
        << c.low << ".." << c.high << " value " << c.value;
  }
}

TEST(ApplyLevelsTest, FourthChannelIsLeftAsItIs) {
  // With the range 20..30, a stretched fourth channel would saturate from 40 to 255, so finding 40
  // shows that it was skipped.
  cv::Mat image(1, 1, CV_8UC4, cv::Scalar(10, 20, 30, 40));
  ASSERT_EQ(editing::ApplyLevels(image, 20, 30), 1);
  EXPECT_EQ(image.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 40));
}

TEST(ApplyLevelsTest, RefusesEmptyRangeAndNoImage) {
  // Equal levels would divide by zero, and reversed ones would turn the scale negative. Both must
  // return 0 before any pixel is written.
  for (auto [low, high] : {std::pair{10, 10}, std::pair{20, 10}}) {
    cv::Mat image(1, 1, CV_8UC3, cv::Scalar::all(15));
    EXPECT_EQ(editing::ApplyLevels(image, low, high), 0);
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b::all(15));
  }
  // The range 0..255 is valid, so this refusal can only come from the image having no pixels.
  cv::Mat none;
  EXPECT_EQ(editing::ApplyLevels(none, 0, 255), 0);
}

}  // namespace
