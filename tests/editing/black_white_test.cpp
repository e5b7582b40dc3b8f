// Black and white by threshold over small pixel arrays, and its grey values against OpenCV.
#include "editing/black_white.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

// Equal channels make the weighted grey of a pixel the value itself, so a test can write its
// expected row straight from the greys it lists.
cv::Mat Grey3(std::initializer_list<int> values) {
  cv::Mat m(1, static_cast<int>(values.size()), CV_8UC3);
  int x = 0;
  for (int v : values) m.at<cv::Vec3b>(0, x++) = cv::Vec3b(v, v, v);
  return m;
}

std::vector<int> Channel0(const cv::Mat& m) {
  std::vector<int> out;
  for (int x = 0; x < m.cols; ++x) out.push_back(m.at<cv::Vec3b>(0, x)[0]);
  return out;
}

TEST(BlackWhiteTest, GreyAboveThresholdTurnsWhite) {
  // The comparison is strict: at threshold 120, grey 120 turns black and 121 turns white. At 254
  // only grey 255 is still white, and from 255 upwards nothing is. The 100000 case guards against
  // narrowing the threshold to a byte, where it would wrap to 160 and turn greys 254 and 255
  // white.
  struct Case {
    int threshold;
    std::vector<int> expected;  // for greys 0, 119, 120, 121, 122, 254, 255
  };
  const Case cases[] = {
      {120, {0, 0, 0, 255, 255, 255, 255}},   {121, {0, 0, 0, 0, 255, 255, 255}},
      {0, {0, 255, 255, 255, 255, 255, 255}}, {254, {0, 0, 0, 0, 0, 0, 255}},
      {255, {0, 0, 0, 0, 0, 0, 0}},           {100000, {0, 0, 0, 0, 0, 0, 0}},
  };
  const cv::Mat src = Grey3({0, 119, 120, 121, 122, 254, 255});
  for (const Case& c : cases) {
    cv::Mat out;
    ASSERT_TRUE(editing::BlackWhite(src, c.threshold, out));
    EXPECT_EQ(Channel0(out), c.expected) << "threshold " << c.threshold;
  }
}

TEST(BlackWhiteTest, AllThreeChannelsCarryTheResult) {
  cv::Mat out;
  ASSERT_TRUE(editing::BlackWhite(Grey3({200, 10}), 120, out));
  ASSERT_EQ(out.type(), CV_8UC3);
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));
}

TEST(BlackWhiteTest, NegativeThresholdLeavesTheResultAlone) {
  // The pixel starts as three different values, so a write before the refusal would show. An empty
  // source is refused with the same false result, even at a valid threshold.
  cv::Mat out(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
  EXPECT_FALSE(editing::BlackWhite(Grey3({200}), -1, out));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_FALSE(editing::BlackWhite(cv::Mat(), 120, out));
}

// Every one of the 2^24 BGR colours, as one 4096 x 4096 image, gives the same grey as
// cvtColor followed by a binary threshold.
TEST(BlackWhiteTest, MatchesCvtColorForEveryColour) {
  cv::Mat all(4096, 4096, CV_8UC3);
  for (int y = 0; y < all.rows; ++y) {
    auto* row = all.ptr<cv::Vec3b>(y);
    for (int x = 0; x < all.cols; ++x) {
      const int i = y * 4096 + x;
      // The pixel index is itself the colour: blue is the low byte, green the middle one, red the
      // high one. At y = 16, x = 257 the index is 65793, which gives (1, 1, 1). Red needs no mask
      // because the largest index, 2^24 - 1, shifts down to 255.
      row[x] = cv::Vec3b(i & 255, (i >> 8) & 255, i >> 16);
    }
  }
  cv::Mat grey;
  cv::cvtColor(all, grey, cv::COLOR_BGR2GRAY);
  for (int threshold : {0, 77, 120, 200, 254}) {
    cv::Mat expected, expected3, ours;
    cv::threshold(grey, expected, threshold, 255.0, cv::THRESH_BINARY);
    // cv::norm needs both images in the same type, so the one-channel reference is widened to
    // three channels before the comparison.
    cv::cvtColor(expected, expected3, cv::COLOR_GRAY2BGR);
    ASSERT_TRUE(editing::BlackWhite(all, threshold, ours));
    // NORM_INF is the largest difference in a single channel, so 0 means that every byte agrees
    // and one wrong colour among the 2^24 cannot be averaged away.
    EXPECT_EQ(cv::norm(ours, expected3, cv::NORM_INF), 0.0) << "threshold " << threshold;
  }
}

// Rows of 53 pixels: for BGR one 32-pixel AVX2 step (where the processor has it), one 16-pixel
// step and a tail of 5; other layouts three 16-pixel steps and the tail.
TEST(BlackWhiteTest, EveryLayoutMatchesCvtColorInVectorAndTail) {
  struct Layout {
    int type, toGrey;
  };
  const Layout layouts[] = {
      {CV_8UC1, -1}, {CV_8UC3, cv::COLOR_BGR2GRAY}, {CV_8UC4, cv::COLOR_BGRA2GRAY}};
  for (const Layout& layout : layouts) {
    cv::Mat src(5, 53, layout.type);
    // Setting the generator's state before each fill gives the same pixels on every run, so a
    // failure can be repeated. The upper bound of randu is exclusive, so 256 covers all byte
    // values.
    cv::theRNG().state = 99;
    cv::randu(src, 0, 256);
    // A one-channel source already is its grey, so it is used directly. For the other layouts
    // cvtColor gives grey a new one-channel buffer, because the type differs, and src keeps its
    // colours.
    cv::Mat grey = src;
    if (layout.toGrey >= 0) cv::cvtColor(src, grey, layout.toGrey);
    for (int threshold : {0, 120, 254, 255}) {
      cv::Mat expected, expected3, ours;
      cv::threshold(grey, expected, threshold, 255.0, cv::THRESH_BINARY);
      cv::cvtColor(expected, expected3, cv::COLOR_GRAY2BGR);
      ASSERT_TRUE(editing::BlackWhite(src, threshold, ours));
      EXPECT_EQ(cv::norm(ours, expected3, cv::NORM_INF), 0.0)
          << "channels " << src.channels() << " threshold " << threshold;
    }
  }
}

TEST(BlackWhiteTest, GreyAndFourChannelSourcesGiveThreeChannels) {
  cv::Mat grey(1, 2, CV_8UC1);
  grey.at<uchar>(0, 0) = 120;
  grey.at<uchar>(0, 1) = 121;
  cv::Mat out;
  ASSERT_TRUE(editing::BlackWhite(grey, 120, out));
  EXPECT_EQ(Channel0(out), (std::vector<int>{0, 255}));

  cv::Mat bgra(1, 2, CV_8UC4);
  bgra.at<cv::Vec4b>(0, 0) = cv::Vec4b(121, 121, 121, 0);  // alpha plays no part
  bgra.at<cv::Vec4b>(0, 1) = cv::Vec4b(120, 120, 120, 255);
  ASSERT_TRUE(editing::BlackWhite(bgra, 120, out));
  EXPECT_EQ(out.type(), CV_8UC3);
  EXPECT_EQ(Channel0(out), (std::vector<int>{255, 0}));
}

TEST(BlackWhiteTest, ConvertsInPlaceAndReusesTheBuffer) {
  cv::Mat page = Grey3({120, 121});
  // The address is taken before the call: finding it unchanged afterwards shows that a result of
  // the same size and type was written into the page's own buffer.
  const uchar* pixels = page.data;
  ASSERT_TRUE(editing::BlackWhite(page, 120, page));
  EXPECT_EQ(page.data, pixels);
  EXPECT_EQ(Channel0(page), (std::vector<int>{0, 255}));

  // Here source and result are one Mat but the type must change, so the grey pixels have to stay
  // alive until they have been read, even though the result gets a new buffer.
  cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(200));
  ASSERT_TRUE(editing::BlackWhite(grey, 120, grey));  // reallocated to three channels
  EXPECT_EQ(grey.type(), CV_8UC3);
  EXPECT_EQ(grey.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
}

}  // namespace
