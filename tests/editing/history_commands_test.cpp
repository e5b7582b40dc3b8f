// Page fit, undo and redo on a whole AppState with a recording host.
#include <QString>

#include "editing/black_white.h"
#include "editing/levels.h"
#include "page_fixture.h"
#include "resources/window_messages.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace {

struct FitCase {
  int width, height, rx, ry;
  int displayWidth, displayHeight;
  const char* statusPrefix;
  int scrollMaximum;  // client 1000 x 800, page top 55: 745 pixels free
};

class FitPageToViewTest : public PageTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitPageToViewTest, LaysThePageOut) {
  const FitCase& c = GetParam();
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    state.PageImage.Create(c.width, c.height, 24, 0);
    state.PageImage.SetResolution(c.rx, c.ry);
    state.PageImage.CurrentView = view::ViewRect{1, 2, 3, 4};
  }
  state.ZoomRatio = 1.5;
  state.ZoomInSteps = 5;
  editing::FitPageToView(state);
  EXPECT_EQ(state.PagePlacement.width, c.displayWidth);
  EXPECT_EQ(state.PagePlacement.height, c.displayHeight);
  const view::ViewRect fitted{103, 55, 103 + c.displayWidth, 55 + c.displayHeight};
  EXPECT_EQ(state.PageImage.CurrentView, fitted);
  EXPECT_EQ(state.PageImage.BaseView, fitted);
  EXPECT_EQ(host.StatusText(), QString(c.statusPrefix) + " 1,2,3,4");  // the view before
  EXPECT_EQ(state.ScrollState.maximum, c.scrollMaximum);
  EXPECT_EQ(state.ZoomRatio, 1.0);
  EXPECT_EQ(state.ZoomInSteps, 0);
  EXPECT_EQ(state.ZoomOutSteps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FitPageToViewTest,
    ::testing::Values(
        FitCase{1700, 2400, 0, 0, 793, 1123, "46.65%", 1123 - 745 + 25},  // r = 0.708: A4
        FitCase{2000, 1000, 0, 0, 793, 396, "39.65%", 396 - 745 + 20},    // wide, scaled down
        FitCase{600, 400, 0, 0, 600, 400, "100.00%", 1},                  // small, fits
        FitCase{600, 900, 0, 0, 600, 900, "100.00%", 900 - 745 + 25},     // small, taller
        // A fax page: 1728 / 204 = 8 and 1145 / 98 = 11 inches, r = 0.727: A4.
        FitCase{1728, 1145, 204, 98, 793, 1123, "45.89%", 1123 - 745 + 25},
        // Without its resolution the same page is wide.
        FitCase{1728, 1145, 0, 0, 793, 525, "45.89%", 525 - 745 + 20},
        // One zero in the pair counts as no resolution.
        FitCase{1728, 1145, 204, 0, 793, 525, "45.89%", 525 - 745 + 20},
        // Fewer pixels than one inch of height: no proportion, the raw size decides.
        FitCase{300, 50, 200, 200, 300, 50, "100.00%", 1}));

TEST_F(PageTest, FitWithoutWindowStillLaysThePageOut) {
  state.Host = nullptr;
  OpenPage(cv::Mat(2400, 1700, CV_8UC3, cv::Scalar::all(1)));
  EXPECT_EQ(state.PagePlacement.width, 793);
  EXPECT_EQ(state.PagePlacement.height, 1123);
  EXPECT_EQ(Steps(), 1);
}

class UndoRedoTest : public PageTest {};

TEST_F(UndoRedoTest, UndoShowsTheOpenedPageAndRedoTheConversion) {
  const cv::Mat p = GreyRow({100, 200});
  OpenPage(p);
  EXPECT_EQ(Steps(), 1);
  editing::UndoEdit(state);  // nothing to step back to
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{100, 200}));

  ASSERT_EQ(editing::ConvertToBlackWhite(state), 1);  // Q
  editing::WaitForWorkers();
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 255}));

  state.FaxRendered = true;
  editing::UndoEdit(state);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{100, 200}));
  EXPECT_FALSE(state.FaxRendered);
  editing::RedoEdit(state);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 255}));
  // The source follows the step shown, so tone operations now start from Q.
  EXPECT_EQ(Row0(state.PageImage.Source()), (std::vector<int>{0, 255}));
}

TEST_F(UndoRedoTest, StepRecordedAfterUndoLandsBetween) {
  OpenPage(GreyRow({100, 200}));        // P
  editing::ConvertToBlackWhite(state);  // Q
  editing::WaitForWorkers();
  editing::UndoEdit(state);               // P shown
  ASSERT_EQ(editing::Blacken(state), 1);  // R: levels 3..255 of P
  editing::WaitForWorkers();
  const std::vector<int> r = Row0(Shown());
  EXPECT_EQ(r, (std::vector<int>{98, 199}));  // (100-3)*255/252 = 98.2, (200-3)*255/252 = 199.3
  EXPECT_EQ(Steps(), 3);
  editing::UndoEdit(state);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{100, 200}));  // P
  editing::RedoEdit(state);
  EXPECT_EQ(Row0(Shown()), r);  // R
  editing::RedoEdit(state);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 255}));  // Q
}

TEST_F(UndoRedoTest, UndoRemovesTheTrackerEvenAtTheFirstStep) {
  OpenPage(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(50)));
  CreateTracker(state, 103, 55, 100, 100);
  host.Clear();
  editing::UndoEdit(state);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_FALSE(host.Invalidations().empty());  // the frame is painted away
  CreateTracker(state, 103, 55, 100, 100);
  editing::RedoEdit(state);
  EXPECT_EQ(state.ActiveTracker, nullptr);
}

TEST_F(UndoRedoTest, UndoAfterZoomFitsThePageAgain) {
  OpenPage(cv::Mat(1000, 700, CV_8UC3, cv::Scalar::all(50)));
  editing::ConvertToBlackWhite(state);
  editing::WaitForWorkers();
  ZoomIn(state);
  ZoomIn(state);
  ASSERT_NE(state.ZoomRatio, 1.0);
  editing::UndoEdit(state);
  EXPECT_EQ(state.ZoomRatio, 1.0);
  EXPECT_EQ(state.PageImage.CurrentView, (view::ViewRect{103, 55, 103 + 793, 55 + 1123}));
}

TEST_F(UndoRedoTest, WithoutHistoryNothingHappens) {
  CreateTracker(state, 103, 55, 100, 100);
  editing::UndoEdit(state);
  editing::RedoEdit(state);
  EXPECT_NE(state.ActiveTracker, nullptr);  // no history yet: not even the tracker goes
  EXPECT_FALSE(state.PageImage.HasImage());
}

}  // namespace
