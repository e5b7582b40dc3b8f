// The second sheet search, on edges: sheets the contour search misses (a white sheet on a light
// desk), photographs without a sheet, the picture's own frame, and the corner order.
#include "files/sheet_edge_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "files/outline_search_fast.h"
#include "support/sheet_photos.h"

namespace {

// Runs the edge search on drawn photographs whose true corners are known, and the corner sorting
// on plain point lists. A recipe goes to MakeSheetPhoto, FindSheetByEdges searches the image, and
// its corners are compared with the drawn ones; an empty result means that no sheet was proposed.
// The allowed error grows with the picture: one percent of its diagonal, so 12 pixels for 960 by
// 720 and 15 pixels for 1200 by 900.
double Tolerance(const cv::Mat& page) { return 0.01 * std::hypot(page.cols, page.rows); }

// The thumb test starts from this recipe too and keeps its size, perspective, drop shadow, uneven
// light and seed, so a change here moves both tests.
testdata::SheetRecipe LightDesk() {
  testdata::SheetRecipe r;
  r.name = "light desk";
  r.size = cv::Size(960, 720);
  r.desk = testdata::Desk::LightWood;
  r.tilt = 12;
  r.perspective = 0.12f;
  r.dropShadow = true;
  r.unevenLight = true;
  r.seed = 3;
  return r;
}

}  // namespace

TEST(FindSheetByEdges, FindsAWhiteSheetOnALightDesk) {
  const testdata::SheetPhoto photo = testdata::MakeSheetPhoto(LightDesk());
  const std::vector<cv::Point2f> corners = files::FindSheetByEdges(photo.image);
  // Has to end the test on failure: a search that finds nothing returns an empty list, and the
  // indexing below would then read out of bounds.
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_TRUE(testdata::CornersMatch(photo.corners, corners, Tolerance(photo.image)))
      << ::testing::PrintToString(corners) << " drawn " << ::testing::PrintToString(photo.corners);
  // Clockwise from the top-left: the first corner is the drawn top-left one.
  EXPECT_LT(cv::norm(corners[0] - photo.corners[0]), Tolerance(photo.image));
  EXPECT_LT(cv::norm(corners[2] - photo.corners[2]), Tolerance(photo.image));
}

TEST(FindSheetByEdges, FindsASheetWithAThumbOverOneEdgeOnATexturedDesk) {
  testdata::SheetRecipe r = LightDesk();
  r.desk = testdata::Desk::Wood;
  r.thumb = true;
  r.tilt = -20;
  r.castShadow = true;
  const testdata::SheetPhoto photo = testdata::MakeSheetPhoto(r);
  EXPECT_TRUE(testdata::CornersMatch(photo.corners, files::FindSheetByEdges(photo.image),
                                     Tolerance(photo.image)));
}

TEST(FindSheetByEdges, ProposesNothingWithoutASheet) {
  struct Case {
    testdata::Desk desk;
    bool objects;
  };
  const Case cases[] = {{testdata::Desk::LightWood, false},
                        {testdata::Desk::Tiles, true},
                        {testdata::Desk::Gingham, false},
                        {testdata::Desk::WhiteVignette, true}};
  // Each case gets a seed of its own, 40 to 43 in table order, so inserting a case in the middle
  // changes the pictures of those after it.
  int seed = 40;
  for (const Case& c : cases) {
    testdata::SheetRecipe r;
    r.size = cv::Size(960, 720);
    r.desk = c.desk;
    r.sheet = false;
    r.objects = c.objects;
    r.castShadow = true;
    r.seed = seed++;
    const testdata::SheetPhoto photo = testdata::MakeSheetPhoto(r);
    EXPECT_TRUE(files::FindSheetByEdges(photo.image).empty()) << static_cast<int>(c.desk);
  }
}

// The picture's own frame is no sheet; a tilted sheet whose corners touch the four edges is.
TEST(FindSheetByEdges, FrameRule) {
  for (const cv::Scalar& colour :
       {cv::Scalar(255, 255, 255), cv::Scalar(0, 0, 0), cv::Scalar(180, 190, 200)}) {
    // One flat colour, 301 rows by 217 columns, leaves the picture's border as the only outline
    // there is to find.
    const cv::Mat page(301, 217, CV_8UC3, colour);
    EXPECT_TRUE(files::FindSheetByEdges(page).empty()) << colour;
  }
  // Each corner lies one or two pixels inside a different edge: y = 2 at the top, x = 1198 where
  // the last column is 1199, y = 898 where the last row is 899, and x = 1. Rejecting whatever
  // comes near the frame would lose this sheet.
  const std::vector<cv::Point> drawn = {{120, 2}, {1198, 186}, {1080, 898}, {1, 714}};
  cv::Mat page(900, 1200, CV_8UC3, cv::Scalar(40, 45, 50));
  cv::fillConvexPoly(page, drawn, cv::Scalar(235, 240, 245));
  const std::vector<cv::Point2f> corners = files::FindSheetByEdges(page);
  EXPECT_TRUE(testdata::CornersMatch(std::vector<cv::Point2f>(drawn.begin(), drawn.end()), corners,
                                     Tolerance(page)))
      << ::testing::PrintToString(corners);
}

TEST(ClockwiseFromTopLeft, AnyOrderGivesTopLeftTopRightBottomRightBottomLeft) {
  const std::vector<cv::Point2f> upright = {{10, 10}, {90, 10}, {90, 60}, {10, 60}};
  // As drawn, counter-clockwise, and an order that jumps across the diagonals and so is no walk
  // round the outline.
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}}) {
    std::vector<cv::Point2f> shuffled;
    for (int i : order) shuffled.push_back(upright[i]);
    EXPECT_EQ(files::ClockwiseFromTopLeft(shuffled), upright);
  }
  // Turned 45 degrees: the corner with the smallest x + y comes first.
  const std::vector<cv::Point2f> diamond = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
  // (50, 0) and (0, 50) both sum to 50, so the sum alone does not decide here; the expected list
  // pins the upper one as first.
  EXPECT_EQ(files::ClockwiseFromTopLeft({diamond[2], diamond[0], diamond[3], diamond[1]}),
            (std::vector<cv::Point2f>{{50, 0}, {100, 50}, {50, 100}, {0, 50}}));
}
