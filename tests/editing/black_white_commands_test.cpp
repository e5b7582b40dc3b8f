// Black-and-white commands on a whole AppState: threshold steps from the source, the busy
// protocol, and region conversion under a tracker.
#include <opencv2/imgproc.hpp>

#include "editing/black_white.h"
#include "page_fixture.h"
#include "resources/window_messages.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"

namespace {

class BlackWhiteCommandTest : public PageTest {};

TEST_F(BlackWhiteCommandTest, WithoutPageOnlyTheThresholdMoves) {
  EXPECT_EQ(editing::ThresholdUp(state), 0);
  EXPECT_EQ(state.BlackWhiteThreshold, 123);
  EXPECT_EQ(editing::ThresholdDown(state), 0);
  EXPECT_EQ(editing::ThresholdDown(state), 0);
  EXPECT_EQ(state.BlackWhiteThreshold, 117);
  EXPECT_TRUE(host.PostedMessages().empty());  // no busy indicator
}

TEST_F(BlackWhiteCommandTest, ConvertsAtThresholdAndSignalsTheIndicator) {
  OpenPage(GreyRow({120, 121}));
  state.FaxRendered = true;
  ASSERT_EQ(editing::ConvertToBlackWhite(state), 1);
  EXPECT_FALSE(state.FaxRendered);
  editing::WaitForWorkers();
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 255}));
  EXPECT_EQ(host.PostedMessages(), (std::vector<int>{MSG_BUSY}));
  EXPECT_TRUE(state.WorkerDone());
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(Row0(state.PageImage.Source()), (std::vector<int>{120, 121}));  // untouched
}

TEST_F(BlackWhiteCommandTest, ThresholdRaisesConvertFromTheSource) {
  OpenPage(GreyRow({122, 124, 125, 127}));
  editing::ThresholdUp(state);  // 123
  editing::WaitForWorkers();
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 255, 255, 255}));
  editing::ThresholdUp(state);  // 126: from the grey source, not from the black and white above
  editing::WaitForWorkers();
  EXPECT_EQ(state.BlackWhiteThreshold, 126);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(Steps(), 3);
}

TEST_F(BlackWhiteCommandTest, NegativeThresholdLeavesThePageAndStillEndsTheIndicator) {
  OpenPage(GreyRow({10, 200}));
  state.BlackWhiteThreshold = 2;
  editing::ThresholdDown(state);  // -1
  editing::WaitForWorkers();
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{10, 200}));
  EXPECT_TRUE(state.WorkerDone());
  EXPECT_EQ(Steps(), 1);
}

// A 200 x 100 page shown at 100 % from (103, 55): canvas and page pixels map one to one.
class RegionTest : public PageTest {
 protected:
  void SetUp() override { OpenPage(cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(90))); }

  // Places the region tracker over canvas rectangle r and converts.
  void ConvertUnder(const view::ViewRect& r) {
    state.ActiveTracker->SetBox(r);
    ASSERT_EQ(editing::ConvertToBlackWhite(state), 1);
    editing::WaitForWorkers();
  }

  // The page pixels that turned black (grey 90 -> 0 at threshold 120).
  cv::Rect BlackArea() {
    cv::Mat grey;
    cv::extractChannel(Shown(), grey, 0);
    return cv::boundingRect(grey == 0);
  }
};

TEST_F(RegionTest, RegionTrackerStartsAtThePageOrigin) {
  editing::StartRegionBlackWhite(state);
  ASSERT_NE(state.ActiveTracker, nullptr);
  EXPECT_TRUE(state.ActiveTracker->RegionMode());
  const view::ViewRect box = state.ActiveTracker->Rect();  // 100 x 100, kept on the page's view
  EXPECT_EQ(box.Width(), 100);
  EXPECT_EQ(box.Height(), 100);
  EXPECT_EQ(box.top, 55);
  ASSERT_FALSE(host.Invalidations().empty());
  EXPECT_TRUE(host.Invalidations().back().erase);
}

TEST_F(RegionTest, ConvertsOnlyTheRectangleAndRecordsNothing) {
  editing::StartRegionBlackWhite(state);
  ConvertUnder(view::ViewRect{103 + 10, 55 + 20, 103 + 40, 55 + 30});
  EXPECT_EQ(BlackArea(), cv::Rect(10, 20, 30, 10));
  ConvertUnder(view::ViewRect{103 + 100, 55 + 50, 103 + 120, 55 + 60});  // a second area: both stay
  cv::Mat grey;
  cv::extractChannel(Shown(), grey, 0);
  EXPECT_EQ(cv::countNonZero(grey == 0), 30 * 10 + 20 * 10);
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(cv::countNonZero(state.PageImage.Source().reshape(1) != 90), 0);
  EXPECT_TRUE(state.WorkerDone());
}

TEST_F(RegionTest, RectanglePartlyOffThePageConvertsWhatIsInside) {
  editing::StartRegionBlackWhite(state);
  ConvertUnder(view::ViewRect{103 + 150, 55 + 60, 103 + 260, 55 + 170});  // past right and bottom
  EXPECT_EQ(BlackArea(), cv::Rect(150, 60, 50, 40));
  EndTrackerCancel(state);
  CreateTracker(state, 0, 0, 10, 10).SetRegionMode(true);
  ConvertUnder(view::ViewRect{103 - 30, 55 - 40, 103 + 5, 55 + 7});  // past left and top
  cv::Mat grey;
  cv::extractChannel(Shown(), grey, 0);
  EXPECT_EQ(cv::countNonZero(grey == 0), 50 * 40 + 5 * 7);
}

TEST_F(RegionTest, RectangleWhollyOffThePageChangesNothing) {
  editing::StartRegionBlackWhite(state);
  ConvertUnder(view::ViewRect{103 + 300, 55, 103 + 400, 55 + 50});
  EXPECT_TRUE(BlackArea().empty());
  EXPECT_TRUE(state.WorkerDone());
}

TEST_F(RegionTest, ScrolledPageMapsTheRectangleDown) {
  state.ScrollState.position = 30;
  editing::StartRegionBlackWhite(state);
  ConvertUnder(view::ViewRect{103, 55, 103 + 10, 55 + 10});
  EXPECT_EQ(BlackArea(), cv::Rect(0, 30, 10, 10));
}

}  // namespace
