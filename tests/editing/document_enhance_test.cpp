// 文档增强's image function: shaded photographs become clean pages, clean pages stay, specks and
// dark borders go, and the cut moves the right way.
#include "editing/document_enhance.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "editing/black_white.h"
#include "support/shaded_page.h"

namespace {

int BlackCount(const cv::Mat& page) { return cv::countNonZero(page == 0); }

// Share of the truth's black pixels in `area` that came out black.
double TextKept(const cv::Mat& result, const cv::Mat& truth, const cv::Rect& area) {
  const cv::Mat text = truth(area) == 0;
  const int total = cv::countNonZero(text);
  return total == 0 ? 1.0 : cv::countNonZero(text & (result(area) == 0)) / double(total);
}

TEST(DocumentEnhanceTest, ShadedCornerComesOutWhiteWithItsTextKept) {
  const ShadedPage page = MakeShadedPage(900, 1200, 0.3);
  const cv::Rect corner(600, 850, 300, 350);  // the darkest part of the page
  // Today's global threshold turns the shadowed corner black: the fixture is a real shadow.
  cv::Mat global;
  ASSERT_TRUE(editing::BlackWhite(page.photograph, 120, global));
  cv::Mat globalGrey;
  cv::extractChannel(global, globalGrey, 0);
  ASSERT_GT(BlackCount(globalGrey(corner)), corner.area() / 2);

  const cv::Mat result = editing::EnhanceDocument(page.photograph);
  ASSERT_EQ(result.type(), CV_8UC1);
  ASSERT_EQ(result.size(), page.photograph.size());
  EXPECT_EQ(cv::countNonZero((result != 0) & (result != 255)), 0);
  // Paper in the corner is white: nothing black where the clean page is white, but for the
  // rim of a stroke.
  cv::Mat paper = page.truth(corner) == 255;
  cv::Mat rim;
  cv::erode(paper, rim, cv::Mat(), cv::Point(-1, -1), 2);
  EXPECT_EQ(cv::countNonZero(rim & (result(corner) == 0)), 0);
  EXPECT_GT(TextKept(result, page.truth, corner), 0.9);
  EXPECT_GT(TextKept(result, page.truth, cv::Rect(0, 0, 900, 1200)), 0.9);
}

TEST(DocumentEnhanceTest, ACleanBlackAndWhitePageComesBackUnchanged) {
  cv::Mat grey(300, 400, CV_8UC1, cv::Scalar(255));
  cv::putText(grey, "Clean", {20, 150}, cv::FONT_HERSHEY_SIMPLEX, 3, cv::Scalar(0), 6);
  cv::rectangle(grey, {0, 0}, {399, 299}, cv::Scalar(0), 8);  // a frame touching every edge
  cv::circle(grey, {350, 250}, 0, cv::Scalar(0), -1);         // one lone black pixel
  cv::Mat colour, withAlpha;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  cv::cvtColor(grey, withAlpha, cv::COLOR_GRAY2BGRA);
  for (const cv::Mat& page : {grey, colour, withAlpha}) {
    SCOPED_TRACE(page.channels());
    const cv::Mat result = editing::EnhanceDocument(page);
    ASSERT_EQ(result.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(result, grey, cv::NORM_INF), 0);
  }
}

TEST(DocumentEnhanceTest, IsolatedSpecksAreRemovedAndTextStays) {
  cv::Mat text(600, 800, CV_8UC1, cv::Scalar(255));
  cv::putText(text, "Specks.", {40, 300}, cv::FONT_HERSHEY_SIMPLEX, 4, cv::Scalar(0), 8);
  cv::Mat page = text * (190.0 / 255) + 20;  // ink 20 on paper 210
  const cv::Point specks[] = {{600, 60}, {700, 500}, {100, 520}};
  for (const cv::Point& p : specks) page.at<uint8_t>(p) = 20;  // single dark pixels
  page.at<uint8_t>(521, 100) = 20;                             // and a pair
  const cv::Mat result = editing::EnhanceDocument(page);
  for (const cv::Point& p : specks) EXPECT_EQ(result.at<uint8_t>(p), 255) << p;
  EXPECT_EQ(result.at<uint8_t>(521, 100), 255);
  // The text, its full stop included, stays whole.
  EXPECT_EQ(cv::countNonZero((text == 0) & (result != 0)), 0);
  EXPECT_EQ(cv::countNonZero((text != 0) & (result == 0)), 0);
}

TEST(DocumentEnhanceTest, ADarkBorderTouchingTheEdgeIsCleared) {
  // A photograph that caught the desk beside the sheet: dark on the left and at the bottom.
  cv::Mat page(800, 600, CV_8UC3, cv::Scalar(200, 205, 210));
  cv::putText(page, "Sheet", {150, 400}, cv::FONT_HERSHEY_SIMPLEX, 3, cv::Scalar(10, 10, 10), 6);
  page(cv::Rect(0, 0, 70, 800)).setTo(cv::Scalar(35, 30, 30));
  page(cv::Rect(0, 740, 600, 60)).setTo(cv::Scalar(35, 30, 30));
  const cv::Mat result = editing::EnhanceDocument(page);
  EXPECT_EQ(BlackCount(result(cv::Rect(0, 0, 60, 800))), 0);
  EXPECT_EQ(BlackCount(result(cv::Rect(0, 750, 600, 50))), 0);
  EXPECT_GT(BlackCount(result(cv::Rect(150, 300, 400, 150))), 3000);
}

TEST(DocumentEnhanceTest, ShiftMakesThePageDarkerOrLighter) {
  const ShadedPage page = MakeShadedPage(600, 800, 0.5);
  const int plain = BlackCount(editing::EnhanceDocument(page.photograph));
  const int darker = BlackCount(editing::EnhanceDocument(page.photograph, 3));
  const int lighter = BlackCount(editing::EnhanceDocument(page.photograph, -3));
  EXPECT_GT(darker, plain);
  EXPECT_LT(lighter, plain);
}

TEST(DocumentEnhanceTest, EmptyOrUnsupportedInputGivesNothing) {
  EXPECT_TRUE(editing::EnhanceDocument(cv::Mat()).empty());
  EXPECT_TRUE(editing::EnhanceDocument(cv::Mat(10, 10, CV_16UC1, cv::Scalar(5))).empty());
  EXPECT_TRUE(editing::EnhanceDocument(cv::Mat(10, 10, CV_8UC2, cv::Scalar(5))).empty());
}

}  // namespace
