// The pieces of the sheet search and DetectDocument: corner order, cosine, plane binarisation,
// the minimum area, the picture's own frame, straightening of found sheets.
#include "files/outline_detection.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <vector>

#include "editing/perspective.h"
#include "files/outline_search_fast.h"

namespace {

// A dark desk with a bright sheet whose corners are given (filled polygon, light smoothing).
cv::Mat SheetOnDesk(cv::Size size, const std::vector<cv::Point>& corners) {
  cv::Mat page(size, CV_8UC3, cv::Scalar(40, 45, 50));
  cv::fillConvexPoly(page, corners, cv::Scalar(235, 240, 245));
  return page;
}

bool Near(cv::Point a, cv::Point b, int tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

}  // namespace

TEST(EdgeCosine, AnglesAtTheMiddlePoint) {
  struct Case {
    cv::Point p1, p2, p0;
    double cosine;
  };
  const Case cases[] = {
      {{10, 0}, {0, 10}, {0, 0}, 0.0},           // right angle
      {{10, 0}, {-10, 0}, {0, 0}, -1.0},         // straight on
      {{10, 0}, {20, 0}, {0, 0}, 1.0},           // same direction
      {{5, 5}, {5, 0}, {0, 0}, std::sqrt(0.5)},  // 45 degrees
      {{0, 0}, {10, 0}, {0, 0}, 0.0},            // a side of no length: no division by 0
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(files::EdgeCosine(c.p1, c.p2, c.p0), c.cosine, 1e-9) << c.p1 << c.p2 << c.p0;
  }
}

TEST(OrderCorners, AnyOrderGivesTopLeftTopRightBottomLeftBottomRight) {
  struct Case {
    cv::Point in[4];
    cv::Point out[4];  // tl, tr, bl, br
  };
  const Case cases[] = {
      {{{900, 650}, {100, 50}, {100, 650}, {900, 50}},
       {{100, 50}, {900, 50}, {100, 650}, {900, 650}}},
      // Leaning: the two smallest x are the left pair even when one is lower than a right one.
      {{{300, 10}, {10, 200}, {520, 290}, {230, 480}},
       {{10, 200}, {300, 10}, {230, 480}, {520, 290}}},
      // Equal x: the earlier one goes first; equal y in a pair: the first of the pair on top.
      {{{5, 9}, {5, 1}, {8, 4}, {8, 4}}, {{5, 1}, {8, 4}, {5, 9}, {8, 4}}},
      {{{0, 7}, {0, 7}, {3, 0}, {3, 9}}, {{0, 7}, {3, 0}, {0, 7}, {3, 9}}},
  };
  for (const Case& c : cases) {
    cv::Point a = c.in[0], b = c.in[1], d = c.in[2], e = c.in[3];
    files::OrderCorners(a, b, d, e);
    EXPECT_EQ(a, c.out[0]);
    EXPECT_EQ(b, c.out[1]);
    EXPECT_EQ(d, c.out[2]);
    EXPECT_EQ(e, c.out[3]);
  }
}

TEST(BinarizePlane, AboveTheLevelIs100OtherwiseIs10) {
  cv::Mat plane = (cv::Mat_<uchar>(1, 6) << 0, 49, 50, 51, 100, 255);
  files::BinarizePlane(plane, 50);
  const cv::Mat expected = (cv::Mat_<uchar>(1, 6) << 10, 10, 10, 100, 100, 100);
  EXPECT_EQ(cv::norm(plane, expected, cv::NORM_INF), 0);
}

// A sheet covering just 1/20 of the page is never taken; a little more is.
TEST(FindDocumentQuad, MinimumAreaIsAStrictTwentieth) {
  const cv::Size size(400, 300);  // minimum area 6000
  for (int side : {70, 80}) {     // 69 x 69 = 4761 (polygon), 79 x 79 = 6241
    const cv::Mat page = SheetOnDesk(
        size, {{100, 100}, {100 + side, 100}, {100 + side, 100 + side}, {100, 100 + side}});
    const bool big = side == 80;
    EXPECT_EQ(files::FindDocumentQuadFullSearch(page).size(), big ? 4u : 0u) << side;
    EXPECT_EQ(files::FindDocumentQuad(page).size(), big ? 4u : 0u) << side;
  }
}

// Pages that are bright up to their edges give OpenCV a contour along the picture's frame;
// that is not a sheet.
TEST(FindDocumentQuad, PlainPagesHaveNoSheet) {
  for (const cv::Scalar& colour : {cv::Scalar(255, 255, 255), cv::Scalar(0, 0, 0),
                                   cv::Scalar(180, 190, 200), cv::Scalar(75, 75, 75)}) {
    const cv::Mat page(301, 217, CV_8UC3, colour);
    EXPECT_TRUE(files::FindDocumentQuadFullSearch(page).empty()) << colour;
    EXPECT_TRUE(files::FindDocumentQuad(page).empty()) << colour;
    EXPECT_TRUE(files::DetectDocument(page).empty()) << colour;
  }
}

// A tilted sheet whose four corners each touch another edge of the photograph is a sheet, not
// the photograph's frame: both searches find it. Only a quadrilateral with all four corners at
// the corners of the searched area is the frame.
TEST(FindDocumentQuad, ATiltedSheetTouchingAllFourEdgesIsFound) {
  const std::vector<cv::Point> corners = {{120, 2}, {1, 714}, {1080, 898}, {1198, 186}};
  const cv::Mat page = SheetOnDesk(cv::Size(1200, 900), corners);
  for (const auto& search : {files::FindDocumentQuadFullSearch, files::FindDocumentQuad}) {
    const std::vector<cv::Point> quad = search(page);
    ASSERT_EQ(quad.size(), 4u);
    for (const cv::Point& corner : corners) {
      EXPECT_TRUE(std::any_of(quad.begin(), quad.end(), [&](cv::Point p) {
        return Near(p, corner, 3);
      })) << corner;
    }
  }
  EXPECT_FALSE(files::DetectDocument(page).empty());

  const cv::Size searched(1200, 900);
  const std::vector<cv::Point> frame = {{0, 0}, {0, 899}, {1199, 899}, {1199, 0}};
  const std::vector<cv::Point> nearFrame = {{2, 1}, {1, 897}, {1197, 898}, {1198, 2}};
  const std::vector<cv::Point> oneCornerIn = {{2, 1}, {1, 897}, {1197, 898}, {1190, 8}};
  EXPECT_TRUE(files::outline::QualifyingQuad(frame, 100, searched).empty());
  EXPECT_TRUE(files::outline::QualifyingQuad(nearFrame, 100, searched).empty());
  EXPECT_FALSE(files::outline::QualifyingQuad(oneCornerIn, 100, searched).empty());
}

TEST(FindDocumentQuad, FindsTheCornersOfAnUprightSheet) {
  const std::vector<cv::Point> corners = {{100, 50}, {900, 50}, {900, 650}, {100, 650}};
  const cv::Mat page = SheetOnDesk(cv::Size(1000, 700), corners);
  const std::vector<cv::Point> quad = files::FindDocumentQuad(page);
  ASSERT_EQ(quad.size(), 4u);
  for (const cv::Point& corner : corners) {
    EXPECT_TRUE(std::any_of(quad.begin(), quad.end(), [&](cv::Point p) {
      return Near(p, corner, 2);
    })) << corner;
  }
}

// A convex polygon whose corners at vertices 1, 2 and 3 are near right angles qualifies even
// when the corner at vertex 0 is far from one; the same polygon turned so that the poor corner
// is examined does not.
TEST(QualifyingQuad, TheCornerAtVertexZeroIsNotExamined) {
  // Angles: 39 degrees at vertex 0, 107 degrees at the three others.
  const std::vector<cv::Point> kite = {{100, 100}, {1063, 100}, {1180, 483}, {849, 706}};
  std::vector<cv::Point> turned = {kite[1], kite[2], kite[3], kite[0]};
  const double minArea = 100;
  const cv::Size searched(2000, 2000);
  EXPECT_FALSE(files::outline::QualifyingQuad(kite, minArea, searched).empty());
  EXPECT_TRUE(files::outline::QualifyingQuad(turned, minArea, searched).empty());
}

// The sheet's rectangle cut from the straightened canvas: the same pixels as the whole canvas
// straightened and cut, for an upright sheet (perspective warp only) and a leaning one (turned
// first).
TEST(DetectDocument, SheetIsTheRectangleOfTheStraightenedCanvas) {
  const cv::RotatedRect leaning(cv::Point2f(500, 350), cv::Size2f(400, 500), 25);
  cv::Point2f p[4];
  leaning.points(p);
  const std::vector<std::vector<cv::Point>> sheets = {
      {{100, 50}, {900, 50}, {900, 650}, {100, 650}}, std::vector<cv::Point>(p, p + 4)};
  for (const auto& corners : sheets) {
    const cv::Mat page = SheetOnDesk(cv::Size(1000, 700), corners);
    const cv::Mat sheet = files::DetectDocument(page);
    ASSERT_FALSE(sheet.empty());
    std::vector<cv::Point> quad = files::FindDocumentQuad(page);
    cv::Point tl = quad[0], tr = quad[1], bl = quad[2], br = quad[3];
    files::OrderCorners(tl, tr, bl, br);
    cv::Mat canvas = cv::Mat::zeros(2 * page.rows, 2 * page.cols, page.type());
    page.copyTo(canvas(cv::Rect(page.cols / 2, page.rows / 2, page.cols, page.rows)));
    const cv::Point offset(page.cols / 2, page.rows / 2);
    tl += offset, tr += offset, bl += offset, br += offset;
    const cv::Mat straightened = editing::StraightenQuad(canvas, tl, tr, bl, br);
    const cv::Mat cut = straightened(cv::Rect(tl.x, tl.y, tr.x - tl.x, bl.y - tl.y));
    ASSERT_EQ(cut.size(), sheet.size()) << corners[0];
    EXPECT_EQ(cv::norm(cut, sheet, cv::NORM_INF), 0) << corners[0];
  }
}

// The corners' rectangle is the result's size: an upright sheet from (100, 50) to (900, 650)
// gives about 800 x 600 (corners found within 2 pixels of the drawn ones: the smoothed edge).
TEST(DetectDocument, UprightSheetKeepsItsSize) {
  const std::vector<cv::Point> corners = {{100, 50}, {900, 50}, {900, 650}, {100, 650}};
  const cv::Mat sheet = files::DetectDocument(SheetOnDesk(cv::Size(1000, 700), corners));
  ASSERT_FALSE(sheet.empty());
  EXPECT_NEAR(sheet.cols, 800, 4);
  EXPECT_NEAR(sheet.rows, 600, 4);
  EXPECT_GT(cv::mean(sheet)[0], 225);
}

// A sheet leaning by 20 degrees is turned upright: the result has about the sheet's own sides
// and holds only sheet pixels (a border of desk at most a pixel or two wide).
TEST(DetectDocument, LeaningSheetIsTurnedUpright) {
  const cv::RotatedRect placed(cv::Point2f(600, 500), cv::Size2f(500, 700), 20);
  cv::Point2f p[4];
  placed.points(p);
  std::vector<cv::Point> corners(p, p + 4);
  const cv::Mat page = SheetOnDesk(cv::Size(1200, 1000), corners);
  const cv::Mat sheet = files::DetectDocument(page);
  ASSERT_FALSE(sheet.empty());
  EXPECT_NEAR(sheet.cols, 500, 12);
  EXPECT_NEAR(sheet.rows, 700, 12);
  const cv::Mat inner = sheet(cv::Rect(4, 4, sheet.cols - 8, sheet.rows - 8));
  double lowest = 0;
  cv::Mat grey;
  cv::cvtColor(inner, grey, cv::COLOR_BGR2GRAY);
  cv::minMaxLoc(grey, &lowest);
  EXPECT_GT(lowest, 200);
}

TEST(DetectDocument, GreyAndFourChannelPagesAreSearched) {
  const std::vector<cv::Point> corners = {{60, 40}, {340, 40}, {340, 260}, {60, 260}};
  const cv::Mat colour = SheetOnDesk(cv::Size(400, 300), corners);
  cv::Mat grey, bgra;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(colour, bgra, cv::COLOR_BGR2BGRA);
  for (const cv::Mat& page : {grey, bgra}) {
    const cv::Mat sheet = files::DetectDocument(page);
    ASSERT_FALSE(sheet.empty()) << page.channels();
    EXPECT_EQ(sheet.type(), page.type());
    EXPECT_NEAR(sheet.cols, 280, 4);
    EXPECT_NEAR(sheet.rows, 220, 4);
    EXPECT_EQ(files::FindDocumentQuadFullSearch(page), files::FindDocumentQuad(page));
  }
}
