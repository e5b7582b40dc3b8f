// "识别并调整": the tracker at the sheet's corners on the page zoomed to fit, Enter cropping in
// one history step, Escape leaving the page and its view as they were, the edge search's
// corners where the contour search finds nothing, and set-in page corners with a status line
// where neither finds a sheet.
#include "files/outline_adjust.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <opencv2/imgproc.hpp>

#include "editing/crop.h"
#include "editing/edit_history.h"
#include "file_fixtures.h"
#include "files/outline_search_fast.h"
#include "resources/window_messages.h"
#include "support/sheet_photos.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"

namespace {

using T = view::CAdvTracker;

// A sheet on a dark desk, its corners known (clockwise from the top-left).
struct Photo {
  cv::Mat image;
  std::vector<cv::Point2f> corners;
};

Photo SheetOnDarkDesk() {
  Photo p;
  p.image = cv::Mat(1200, 1600, CV_8UC3, cv::Scalar(60, 70, 80));
  p.corners = {{420, 180}, {1180, 240}, {1130, 1050}, {380, 1000}};
  std::vector<cv::Point> drawn(p.corners.begin(), p.corners.end());
  cv::fillConvexPoly(p.image, drawn, cv::Scalar(240, 240, 240), cv::LINE_AA);
  return p;
}

class OutlineAdjustTest : public FilesTest {
 protected:
  void SetUp() override {
    state.ApplyTrackerEdit = [](view::AppState& s) { editing::ApplyTrackerEdit(s); };
  }
  void Open(const cv::Mat& photo) { OpenPhoto(photo); }
  void Adjust() {
    ASSERT_EQ(files::StartOutlineAdjust(state), 1);
    editing::WaitForWorkers();
    QCoreApplication::processEvents();
    ASSERT_TRUE(state.ActiveTracker);
  }
  // The tracker's corner `which` in page pixels.
  cv::Point2f PageCorner(int which) {
    const view::CanvasPoint c = state.ActiveTracker->Corners()[which];
    const view::ViewRect v = state.PageImage.CurrentView;
    return cv::Point2f(static_cast<float>(c.x - v.left) * state.PageImage.Width() / v.Width(),
                       static_cast<float>(c.y - v.top) * state.PageImage.Height() / v.Height());
  }
  // Within `pixels` page pixels (plus one canvas pixel's worth) of the four expected corners.
  void ExpectCornersNear(const std::vector<cv::Point2f>& expected, double pixels) {
    const double canvasPixel =
        static_cast<double>(state.PageImage.Width()) / state.PageImage.CurrentView.Width();
    const int order[4] = {T::kTopLeft, T::kTopRight, T::kBottomRight, T::kBottomLeft};
    for (int i = 0; i < 4; ++i) {
      EXPECT_LT(cv::norm(PageCorner(order[i]) - expected[i]), pixels + canvasPixel)
          << "corner " << i << " at " << PageCorner(order[i]) << ", expected " << expected[i];
    }
  }
};

}  // namespace

TEST_F(OutlineAdjustTest, WithoutPageAMessageAndNoTracker) {
  EXPECT_EQ(files::StartOutlineAdjust(state), 0);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"请先打开一幅图像"});
  EXPECT_FALSE(state.ActiveTracker);
}

TEST_F(OutlineAdjustTest, TrackerAtTheFoundCornersOnThePageZoomedToFit) {
  const Photo photo = SheetOnDarkDesk();
  Open(photo.image);
  Adjust();
  EXPECT_EQ(host.PostedMessages(), std::vector<int>{MSG_BUSY});
  EXPECT_EQ(state.EditMode, 1);
  EXPECT_FALSE(state.ActiveTracker->RegionMode());
  ExpectCornersNear(photo.corners, 4);
  // The whole page shows: no wider than the canvas, its bottom above the status bar.
  const view::ViewRect v = state.PageImage.CurrentView;
  EXPECT_LE(v.right, host.ClientRect().right());
  EXPECT_LE(v.bottom, host.ClientRect().bottom() - 20);
  EXPECT_NEAR(static_cast<double>(v.Width()) / v.Height(), 1600.0 / 1200.0, 0.01);
  EXPECT_EQ(state.ScrollState.position, 0);
  EXPECT_EQ(state.History->Count(), 1);  // nothing recorded yet
  EXPECT_TRUE(state.ActiveTracker->Notice().isEmpty());
}

TEST_F(OutlineAdjustTest, EnterCropsTheSheetInOneStep) {
  const Photo photo = SheetOnDarkDesk();
  Open(photo.image);
  Adjust();
  view::CanvasEnterKey(state);
  EXPECT_FALSE(state.ActiveTracker);
  EXPECT_EQ(state.EditMode, 0);
  ASSERT_EQ(state.History->Count(), 2);
  const cv::Mat sheet = Shown();
  // The straightened sheet (sides of 762 and 821 pixels, turned upright and squared up to
  // its bounding rectangle as 裁剪 does), mostly sheet white.
  EXPECT_NEAR(sheet.cols, 790, 60);
  EXPECT_NEAR(sheet.rows, 850, 60);
  EXPECT_GT(cv::mean(sheet)[0], 225);
  editing::UndoEdit(state);
  EXPECT_EQ(cv::norm(Shown(), photo.image, cv::NORM_INF), 0);
}

TEST_F(OutlineAdjustTest, ADoubleClickInsideCropsOutsideDoesNot) {
  Open(SheetOnDarkDesk().image);
  Adjust();
  const view::ViewRect v = state.PageImage.CurrentView;
  view::CanvasDoubleClick(state, view::CanvasPoint{v.left + 2, v.top + 2});  // the desk
  EXPECT_TRUE(state.ActiveTracker);
  const view::ViewRect box = state.ActiveTracker->Rect();
  view::CanvasDoubleClick(
      state, view::CanvasPoint{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  EXPECT_FALSE(state.ActiveTracker);
  EXPECT_EQ(state.History->Count(), 2);
}

TEST_F(OutlineAdjustTest, EscapeLeavesThePageAndItsViewAsTheyWere) {
  const Photo photo = SheetOnDarkDesk();
  Open(photo.image);
  const view::ViewRect viewBefore = state.PageImage.CurrentView;
  const int maximumBefore = state.ScrollState.maximum;
  Adjust();
  EXPECT_NE(state.PageImage.CurrentView, viewBefore);
  view::CanvasEscapeKey(state);
  EXPECT_FALSE(state.ActiveTracker);
  EXPECT_EQ(cv::norm(Shown(), photo.image, cv::NORM_INF), 0);
  EXPECT_EQ(state.History->Count(), 1);
  EXPECT_EQ(state.PageImage.CurrentView, viewBefore);
  EXPECT_EQ(state.ScrollState.maximum, maximumBefore);
  EXPECT_EQ(state.CurrentFilePath, Path("photo.jpg"));
}

TEST_F(OutlineAdjustTest, TheEdgeSearchsCornersWhereTheContourSearchFindsNothing) {
  testdata::SheetRecipe r;
  r.size = cv::Size(960, 720);
  r.desk = testdata::Desk::WhiteVignette;
  r.tilt = 8;
  r.perspective = 0.1f;
  r.seed = 11;
  const testdata::SheetPhoto photo = testdata::MakeSheetPhoto(r);
  ASSERT_TRUE(files::FindDocumentQuad(photo.image).empty());
  Open(photo.image);
  Adjust();
  ExpectCornersNear(photo.corners, 0.01 * std::hypot(960, 720));
  EXPECT_TRUE(state.ActiveTracker->Notice().isEmpty());
}

TEST_F(OutlineAdjustTest, NothingFoundGivesThePageCornersSetInAndSaysSo) {
  Open(cv::Mat(600, 800, CV_8UC3, cv::Scalar(200, 200, 200)));
  Adjust();
  ExpectCornersNear({{40, 30}, {759, 30}, {759, 569}, {40, 569}}, 1);
  EXPECT_EQ(state.ActiveTracker->Notice(), QString::fromUtf8("未找到纸张边缘，请拖动四角"));
  EXPECT_EQ(host.StatusText(), QString::fromUtf8("未找到纸张边缘，请拖动四角"));
  EXPECT_EQ(state.EditMode, 1);
}

TEST_F(OutlineAdjustTest, APageReplacedDuringTheSearchGetsNoTracker) {
  Open(SheetOnDarkDesk().image);
  files::ShowAdjustTracker(state, {}, state.PageEpoch + 1);
  EXPECT_FALSE(state.ActiveTracker);
}
