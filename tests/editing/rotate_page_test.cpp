// Quarter turns: the sampling of the direct computation against the warpAffine form, the
// layout of the turned page, and the rotation commands on a whole AppState.
#include "editing/rotate_page.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "editing/black_white.h"
#include "page_fixture.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"

namespace {

// Random bytes, the same every run.
cv::Mat Noise(int width, int height, int type) {
  cv::Mat m(height, width, type);
  cv::RNG rng(width * 7919 + height * 31 + type);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

struct TurnCase {
  int width, height, type;
};

class QuarterTurnTest : public ::testing::TestWithParam<TurnCase> {};

// Single rows and columns; sizes around the 8 x 8 tiles of the vector kernel and the block
// buffer that takes the right edge and a short last band; pages wider than one part of the
// work; every channel count the direct computation handles.
INSTANTIATE_TEST_SUITE_P(Sizes, QuarterTurnTest,
                         ::testing::Values(TurnCase{1, 1, CV_8UC3}, TurnCase{5, 1, CV_8UC3},
                                           TurnCase{1, 7, CV_8UC1}, TurnCase{2, 3, CV_8UC4},
                                           TurnCase{12, 8, CV_8UC3}, TurnCase{9, 9, CV_8UC4},
                                           TurnCase{33, 8, CV_8UC1}, TurnCase{64, 64, CV_8UC3},
                                           TurnCase{65, 63, CV_8UC1}, TurnCase{130, 67, CV_8UC3},
                                           TurnCase{67, 129, CV_8UC4}, TurnCase{1100, 19, CV_8UC3},
                                           TurnCase{1031, 17, CV_8UC1},
                                           TurnCase{1029, 24, CV_8UC4}));

TEST_P(QuarterTurnTest, DirectTurnMatchesTheWarpAffineFormByteForByte) {
  const TurnCase c = GetParam();
  const cv::Mat page = Noise(c.width, c.height, c.type);
  for (double angle : {90.0, -90.0}) {
    const cv::Mat direct = editing::RotateImage(page, angle);
    const cv::Mat reference =
        editing::QuadrangleSubPix(page, editing::RotationMatrix(angle, page.size()),
                                  editing::RotatedSize(angle, page.size()));
    EXPECT_EQ(direct.size(), cv::Size(c.height, c.width)) << angle;
    EXPECT_TRUE(SameBytes(direct, reference)) << angle;
  }
}

TEST(QuarterTurnIntoTest, ReusesAFittingBufferAndNeverTheSource) {
  const cv::Mat page = Noise(70, 40, CV_8UC3);
  const cv::Mat expected = editing::RotateImage(page, 90);
  cv::Mat dst(70, 40, CV_8UC3);
  const uint8_t* buffer = dst.data;
  editing::TurnQuarter(page, true, dst);
  EXPECT_EQ(dst.data, buffer);
  EXPECT_TRUE(SameBytes(dst, expected));

  cv::Mat wrongShape(40, 70, CV_8UC3);
  editing::TurnQuarter(page, true, wrongShape);
  EXPECT_TRUE(SameBytes(wrongShape, expected));

  cv::Mat shared(70, 40, CV_8UC3);
  const cv::Mat holder = shared;  // a painter still holds these pixels
  editing::TurnQuarter(page, true, shared);
  EXPECT_NE(shared.data, holder.data);
  EXPECT_TRUE(SameBytes(shared, expected));
}

TEST(RotatedSizeTest, SwapsForQuarterTurnsAndGrowsForOthers) {
  struct Case {
    double angle;
    cv::Size in, out;
  };
  const Case cases[] = {
      {90, {1000, 600}, {600, 1000}},
      {-90, {1000, 600}, {600, 1000}},
      {180, {1000, 600}, {1000, 600}},
      {45, {100, 100}, {141, 141}},  // trunc(100 * sqrt(2))
  };
  for (const Case& c : cases) EXPECT_EQ(editing::RotatedSize(c.angle, c.in), c.out) << c.angle;
}

// A one-pixel checkerboard of 0 and 255: every sample falls between four pixels, two of each,
// so the turned board is grey (128) everywhere except where all four samples are the same
// repeated corner pixel.
TEST(QuarterTurnSamplingTest, ReadsHalfAPixelOffTheGrid) {
  cv::Mat board(3, 4, CV_8UC1);
  for (int y = 0; y < board.rows; ++y) {
    for (int x = 0; x < board.cols; ++x) board.at<uint8_t>(y, x) = (x + y) % 2 ? 255 : 0;
  }
  const cv::Mat clockwise = editing::RotateImage(board, 90);
  ASSERT_EQ(clockwise.size(), cv::Size(3, 4));
  // Output (x, y) reads (y + 0.5, 2.5 - x), between two columns and (but for x = 0, on the
  // repeated last row) two rows. Only output (0, 3) reads (3.5, 2.5): all four samples are the
  // last pixel (3, 2), repeated.
  for (int y = 0; y < clockwise.rows; ++y) {
    for (int x = 0; x < clockwise.cols; ++x) {
      const int expected = (x == 0 && y == 3) ? board.at<uint8_t>(2, 3) : 128;
      EXPECT_EQ(clockwise.at<uint8_t>(y, x), expected) << x << "," << y;
    }
  }
  // A black square on white: its turned edges are grey, its inside stays black.
  cv::Mat page(20, 30, CV_8UC3, cv::Scalar::all(255));
  page(cv::Rect(10, 5, 8, 6)).setTo(cv::Scalar::all(0));
  const cv::Mat turned = editing::RotateImage(page, 90);
  std::vector<int> greys;
  for (int y = 0; y < turned.rows; ++y) {
    for (int x = 0; x < turned.cols; ++x) {
      const int v = turned.at<cv::Vec3b>(y, x)[0];
      if (v != 0 && v != 255 && std::find(greys.begin(), greys.end(), v) == greys.end()) {
        greys.push_back(v);
      }
    }
  }
  std::sort(greys.begin(), greys.end());
  // Along an edge two of the four samples are black, at a corner one.
  EXPECT_EQ(greys, (std::vector<int>{128, 191}));
}

// A 1000 x 600 page with a colour in each quarter (blue top-left, green top-right, red
// bottom-left, white bottom-right), opened as a file would be.
class RotateCommandTest : public PageTest {
 protected:
  static cv::Mat Quarters() {
    cv::Mat page(600, 1000, CV_8UC3);
    page(cv::Rect(0, 0, 500, 300)).setTo(cv::Scalar(255, 0, 0));
    page(cv::Rect(500, 0, 500, 300)).setTo(cv::Scalar(0, 255, 0));
    page(cv::Rect(0, 300, 500, 300)).setTo(cv::Scalar(0, 0, 255));
    page(cv::Rect(500, 300, 500, 300)).setTo(cv::Scalar(255, 255, 255));
    return page;
  }
  static cv::Vec3b At(const cv::Mat& m, int x, int y) { return m.at<cv::Vec3b>(y, x); }
};

const cv::Vec3b kBlue(255, 0, 0), kGreen(0, 255, 0), kRed(0, 0, 255), kWhite(255, 255, 255);

TEST_F(RotateCommandTest, ClockwiseThenBackRestoresTheLayout) {
  OpenPage(Quarters());
  ASSERT_EQ(editing::RotatePageCommand(state, 90), 1);
  cv::Mat turned = Shown();
  ASSERT_EQ(turned.size(), cv::Size(600, 1000));
  EXPECT_EQ(At(turned, 0, 0), kRed);  // the top-left comes from the bottom-left
  EXPECT_EQ(At(turned, 599, 0), kBlue);
  EXPECT_EQ(At(turned, 599, 999), kGreen);
  EXPECT_EQ(At(turned, 0, 999), kWhite);
  EXPECT_EQ(Steps(), 2);

  ASSERT_EQ(editing::RotatePageCommand(state, -90), 1);
  const cv::Mat back = Shown();
  ASSERT_EQ(back.size(), cv::Size(1000, 600));
  EXPECT_EQ(At(back, 0, 0), kBlue);
  EXPECT_EQ(At(back, 999, 0), kGreen);
  EXPECT_EQ(At(back, 0, 599), kRed);
  EXPECT_EQ(At(back, 999, 599), kWhite);
  EXPECT_EQ(Steps(), 3);

  ASSERT_EQ(editing::RotatePageCommand(state, -90),
            1);  // anticlockwise: the top-left from the top-right
  EXPECT_EQ(At(Shown(), 0, 0), kGreen);
}

TEST_F(RotateCommandTest, TurnsBothImagesFitsRecordsAndLeavesTheTracker) {
  OpenPage(Quarters());
  editing::ConvertToBlackWhite(state);  // the displayed image now differs from the source
  editing::WaitForWorkers();
  CreateTracker(state, 200, 100, 50, 50);
  const view::ViewRect trackerBox = state.ActiveTracker->Rect();
  state.ScrollState.position = 40;
  state.FaxRendered = true;
  const uint64_t epoch = state.PageEpoch;
  host.Clear();

  ASSERT_EQ(editing::RotatePageCommand(state, 90), 1);
  EXPECT_EQ(state.PageImage.Source().size(), cv::Size(600, 1000));
  EXPECT_EQ(At(state.PageImage.Source(), 0, 0), kRed);  // the source kept its colours
  EXPECT_EQ(At(Shown(), 0, 0), cv::Vec3b(0, 0, 0));     // red is black at threshold 120
  EXPECT_EQ(Steps(), 3);
  EXPECT_TRUE(SameBytes(state.History->CurrentStep(), Shown()));
  EXPECT_FALSE(state.FaxRendered);
  EXPECT_NE(state.PageEpoch, epoch);
  ASSERT_NE(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.ActiveTracker->Rect(), trackerBox);
  // Scrolled back to the top and the bar told so; then fitted (600 x 1000 fits into
  // 793 x 1123 as it is).
  ASSERT_FALSE(host.ScrollBarWrites().empty());
  EXPECT_EQ(host.ScrollBarWrites().front().position, 0);
  EXPECT_EQ(state.ScrollState.position, 0);
  EXPECT_EQ(state.PagePlacement.width, 600);
  EXPECT_EQ(state.PagePlacement.height, 1000);
  ASSERT_FALSE(host.Invalidations().empty());
  EXPECT_TRUE(host.Invalidations().back().erase);

  // A later black and white starts from the turned source.
  state.ActiveTracker.reset();
  editing::ConvertToBlackWhite(state);
  editing::WaitForWorkers();
  EXPECT_EQ(Shown().size(), cv::Size(600, 1000));
  EXPECT_EQ(At(Shown(), 599, 999), kWhite);  // the green quarter (grey 150), now bottom-right
}

TEST_F(RotateCommandTest, WithoutAPageNothingHappens) {
  EXPECT_EQ(editing::RotatePageCommand(state, 90), 0);
  EXPECT_EQ(editing::RotatePageCommand(state, -90), 0);
  EXPECT_FALSE(state.HasPage());
  EXPECT_TRUE(host.ScrollBarWrites().empty());
  EXPECT_TRUE(host.Invalidations().empty());
}

TEST_F(RotateCommandTest, UndoReturnsTheUnturnedPage) {
  const cv::Mat page = Quarters();
  OpenPage(page);
  editing::RotatePageCommand(state, 90);
  editing::UndoEdit(state);
  EXPECT_TRUE(SameBytes(Shown(), page));
  editing::RedoEdit(state);
  EXPECT_EQ(Shown().size(), cv::Size(600, 1000));
}

}  // namespace
