// Black-and-white pages as bits: the packing into one bit a pixel and the check that a page
// holds only black and white, both done many pixels a step, against a pixel-by-pixel reading.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <vector>

#include "files/document_page.h"
#include "files/tiff_writing.h"

namespace {

// Widths around the sixteen pixels taken at once, and a fax line.
constexpr int kWidths[] = {1, 7, 8, 9, 15, 16, 17, 31, 33, 1728};

cv::Mat RandomBlackWhite(int rows, int cols) {
  cv::Mat page(rows, cols, CV_8UC1);
  cv::randu(page, 0, 2);
  return page * 255;
}

TEST(PackBlackWhiteRowTest, EveryPixelLandsOnItsBitForEitherPolarity) {
  cv::theRNG().state = 7;
  for (int width : kWidths) {
    const cv::Mat row = RandomBlackWhite(1, width);
    for (bool setIsBlack : {true, false}) {
      std::vector<uint8_t> bits((width + 7) / 8, 0xAA);
      files::PackBlackWhiteRow(row.ptr<uchar>(), width, setIsBlack, bits.data());
      for (int x = 0; x < width; ++x) {
        const bool set = bits[x / 8] & (0x80 >> (x % 8));
        EXPECT_EQ(set, (row.at<uchar>(0, x) == 0) == setIsBlack)
            << "width " << width << ", pixel " << x << ", setIsBlack " << setIsBlack;
      }
      // The unused low bits of the last byte stay clear.
      if (width % 8) {
        EXPECT_EQ(bits.back() & (0xFF >> (width % 8)), 0) << "width " << width;
      }
    }
  }
}

TEST(IsBlackWhitePageTest, OneGreyPixelAnywhereMakesItGrey) {
  cv::theRNG().state = 11;
  for (int width : kWidths) {
    cv::Mat page = RandomBlackWhite(3, width);
    EXPECT_TRUE(files::IsBlackWhitePage(page)) << "width " << width;
    for (int x : {0, width / 2, width - 1}) {
      for (uchar grey : {1, 128, 254}) {
        cv::Mat marked = page.clone();
        marked.at<uchar>(2, x) = grey;
        EXPECT_FALSE(files::IsBlackWhitePage(marked))
            << "width " << width << ", pixel " << x << ", value " << int(grey);
      }
    }
  }
  // A view into a larger picture: the pixels beside it do not count.
  cv::Mat wide(4, 40, CV_8UC1, cv::Scalar(128));
  wide(cv::Rect(3, 1, 33, 2)).setTo(255);
  EXPECT_TRUE(files::IsBlackWhitePage(wide(cv::Rect(3, 1, 33, 2))));
  EXPECT_FALSE(files::IsBlackWhitePage(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(255))));
  EXPECT_FALSE(files::IsBlackWhitePage(cv::Mat()));
}

}  // namespace
