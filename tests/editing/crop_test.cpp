// Crop: mapping the tracker onto the crop canvas, the cut rectangle, and the crop command on a
// whole AppState (page, history, view, tracker, messages).
#include "editing/crop.h"

#include <opencv2/imgproc.hpp>

#include "editing/black_white.h"
#include "page_fixture.h"
#include "support/message_recorder.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace {

int DifferingBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return -1;
  return cv::countNonZero(a.reshape(1) != b.reshape(1));
}

cv::Mat Noise(int width, int height) {
  cv::Mat m(height, width, CV_8UC3);
  cv::RNG(width * 131 + height).fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

TEST(MapCropCornersTest, ScalesFromTheShownPageOntoTheCanvas) {
  struct Case {
    const char* what;
    cv::Size page;
    view::ViewRect view;
    int scroll;
    view::CanvasPoint corner;
    cv::Point expected;  // as the top-left corner
  };
  const view::ViewRect oneToOne{103, 55, 703, 455};
  const Case cases[] = {
      {"one to one", {600, 400}, oneToOne, 0, {153, 95}, {50 + 300, 40 + 200}},
      {"scrolled", {600, 400}, oneToOne, 30, {153, 95}, {350, 40 + 30 + 200}},
      // 1700 x 2400 shown at 793 x 1123: 100 * 1700 / 793 = 214.4, 200 * 2400 / 1123 = 427.4.
      {"fitted A4", {1700, 2400}, {103, 55, 896, 1178}, 0, {203, 255}, {214 + 850, 427 + 1200}},
  };
  for (const Case& c : cases) {
    const editing::CropCorners mapped =
        editing::MapCropCorners(c.corner, c.corner, c.corner, c.corner, c.view, c.scroll, c.page);
    EXPECT_EQ(mapped.tl, c.expected) << c.what;
    EXPECT_EQ(mapped.br, c.expected) << c.what;
  }
}

TEST(MapCropCornersTest, TopRightAndBottomLeftTakeAbsoluteDifferences) {
  // A point 10 left of and 20 above the page's origin, at 100 % on a 600 x 400 page.
  const view::ViewRect view{103, 55, 703, 455};
  const view::CanvasPoint p{93, 35};
  const editing::CropCorners c = editing::MapCropCorners(p, p, p, p, view, 0, cv::Size(600, 400));
  EXPECT_EQ(c.tl, cv::Point(300 - 10, 200 - 20));
  EXPECT_EQ(c.br, cv::Point(300 - 10, 200 - 20));
  EXPECT_EQ(c.tr, cv::Point(300 + 10, 200 + 20));
  EXPECT_EQ(c.bl, cv::Point(300 + 10, 200 + 20));
}

TEST(CutRectangleTest, KeepsTheRectangleInsideTheCanvas) {
  struct Case {
    cv::Point tl, tr, bl;
    cv::Rect expected;
  };
  const cv::Size canvas(200, 100);
  const Case cases[] = {
      {{20, 10}, {120, 10}, {20, 60}, {20, 10, 100, 50}},
      {{0, -5}, {50, -5}, {0, 30}, {1, 1, 50, 35}},         // x, y of 0 or less become 1
      {{10, 10}, {260, 10}, {10, 150}, {10, 10, 190, 90}},  // wider and taller: limited
      {{-20, 5}, {400, 5}, {-20, 50}, {1, 5, 199, 45}},     // width 420 -> 199, from x = 1
      {{120, 10}, {120, 10}, {120, 60}, {}},                // no width
      {{20, 60}, {120, 60}, {20, 10}, {}},                  // upside down
      {{250, 10}, {300, 10}, {250, 60}, {}},                // wholly right of the canvas
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editing::CutRectangle(c.tl, c.tr, c.bl, canvas), c.expected) << c.tl << c.tr << c.bl;
  }
}

TEST(CropQuadTest, AQuadrilateralWithoutAreaGivesNothing) {
  // Upright left edge (no turn), top-left, top-right and bottom-right on one line.
  const editing::CropCorners c{{100, 100}, {200, 200}, {100, 300}, {300, 300}};
  EXPECT_TRUE(CropQuad(Noise(300, 300), c).empty());
}

// A 600 x 400 page shown at 100 % from (103, 55): canvas and page pixels map one to one.
class CropCommandTest : public PageTest {
 protected:
  static constexpr int kLeft = 103;
  static constexpr int kTop = 55;

  void SetUp() override {
    page = Noise(600, 400);
    OpenPage(page, "page.tif");
    ASSERT_EQ(state.PageImage.CurrentView, (view::ViewRect{kLeft, kTop, kLeft + 600, kTop + 400}));
  }
  // A crop tracker over the page rectangle r (page pixels).
  void SelectPageRect(const cv::Rect& r) {
    ASSERT_EQ(editing::StartCrop(state), 1);
    state.ActiveTracker->SetBox(
        view::ViewRect{kLeft + r.x, kTop + r.y, kLeft + r.x + r.width, kTop + r.y + r.height});
  }

  cv::Mat page;
  MessageRecorder messages;
};

TEST_F(CropCommandTest, WithoutAPageItSaysSoAndMakesNoTracker) {
  view::AppState empty;
  EXPECT_EQ(editing::StartCrop(empty), 0);
  ASSERT_EQ(messages.Messages().size(), 1u);
  const platform::MessageRequest box = messages.Messages()[0];
  EXPECT_EQ(box.text, "请先打开图片，再截取盖章");
  EXPECT_EQ(box.caption, "提示");
  EXPECT_TRUE(box.owned);
  EXPECT_EQ(empty.ActiveTracker, nullptr);
  EXPECT_EQ(empty.EditMode, 0);
}

TEST_F(CropCommandTest, StartPutsATrackerAtThePageOrigin) {
  host.Clear();
  ASSERT_EQ(editing::StartCrop(state), 1);
  ASSERT_NE(state.ActiveTracker, nullptr);
  EXPECT_FALSE(state.ActiveTracker->RegionMode());
  EXPECT_EQ(state.ActiveTracker->Rect(), (view::ViewRect{kLeft, kTop, kLeft + 100, kTop + 100}));
  EXPECT_EQ(state.EditMode, 1);
  ASSERT_FALSE(host.Invalidations().empty());
  EXPECT_EQ(host.Invalidations().back().area, host.ClientRect());
  EXPECT_TRUE(host.Invalidations().back().erase);
}

TEST_F(CropCommandTest, AnUprightRectangleIsCutOutExactly) {
  SelectPageRect(cv::Rect(50, 40, 200, 150));
  state.FaxRendered = true;
  state.ScrollState.position = 0;
  host.Clear();
  editing::ApplyTrackerEdit(state);
  const cv::Mat shown = Shown();
  EXPECT_EQ(DifferingBytes(shown, page(cv::Rect(50, 40, 200, 150))), 0);
  EXPECT_EQ(DifferingBytes(state.PageImage.Source(), shown), 0);
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(DifferingBytes(state.History->CurrentStep(), shown), 0);
  EXPECT_EQ(state.History->CurrentStepPath(), "");
  EXPECT_EQ(state.CurrentFilePath, "");
  EXPECT_FALSE(state.FaxRendered);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 0);
  // Shown at 100 % as before, from the ruler origin, scrolled to the top.
  EXPECT_EQ(state.PageImage.CurrentView, (view::ViewRect{kLeft, kTop, kLeft + 200, kTop + 150}));
  EXPECT_EQ(state.PageImage.BaseView, state.PageImage.CurrentView);
  EXPECT_EQ(state.PagePlacement.width, 200);
  EXPECT_EQ(state.PagePlacement.height, 150);
  ASSERT_FALSE(host.ScrollBarWrites().empty());
  EXPECT_EQ(host.ScrollBarWrites().back().maximum, 1);
  EXPECT_EQ(host.ScrollBarWrites().back().position, 0);
  ASSERT_FALSE(host.Invalidations().empty());
  EXPECT_TRUE(host.Invalidations().back().erase);
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(CropCommandTest, CutsWhatIsShownWhenThePageMovedWithTheRuler) {
  // The window grew: the ruler and the page moved right, the fitted rectangle stayed behind.
  state.PageImage.BaseView = view::ViewRect{0, 0, 600, 400};
  SelectPageRect(cv::Rect(50, 40, 200, 150));
  editing::ApplyTrackerEdit(state);
  EXPECT_EQ(DifferingBytes(Shown(), page(cv::Rect(50, 40, 200, 150))), 0);
}

TEST_F(CropCommandTest, KeepsTheZoom) {
  ASSERT_EQ(ZoomIn(state), 1);               // 660 x 440: 110 %
  SelectPageRect(cv::Rect(0, 0, 330, 440));  // canvas pixels: half the width, all the height
  editing::ApplyTrackerEdit(state);
  EXPECT_EQ(Shown().size(), cv::Size(300, 400));
  EXPECT_EQ(state.PagePlacement.width, 330);  // half the display width it had
  EXPECT_EQ(state.PagePlacement.height, 440);
  EXPECT_DOUBLE_EQ(state.ZoomRatio, 1.1);
  EXPECT_EQ(state.ZoomInSteps, 0);
  EXPECT_EQ(state.ZoomOutSteps, 0);
}

TEST_F(CropCommandTest, ALeaningSheetComesOutUpright) {
  // A white sheet turned by 20 degrees on a grey desk, with a black band along its top.
  cv::Mat desk(400, 600, CV_8UC3, cv::Scalar::all(100));
  const cv::Size2f sheet(300, 200);
  const cv::RotatedRect placed(cv::Point2f(300, 200), sheet, 20);
  cv::Point2f c[4];  // bottom-left, top-left, top-right, bottom-right
  placed.points(c);
  std::vector<cv::Point> outline(c, c + 4);
  cv::fillConvexPoly(desk, outline, cv::Scalar::all(255));
  const cv::Point2f down = (c[0] - c[1]) * (40.0f / 200);  // 40 of the sheet's 200 rows
  std::vector<cv::Point> band{c[1], c[2], c[2] + down, c[1] + down};
  cv::fillConvexPoly(desk, band, cv::Scalar::all(0));
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    state.PageImage.Image() = desk.clone();
    state.PageImage.SetSource(desk);
  }
  ASSERT_EQ(editing::StartCrop(state), 1);
  // The corners dragged onto the sheet's (rounded inwards by a pixel).
  auto at = [&](cv::Point2f p) {
    return view::CanvasPoint{kLeft + static_cast<int>(std::lround(p.x)),
                             kTop + static_cast<int>(std::lround(p.y))};
  };
  view::CAdvTracker& tracker = *state.ActiveTracker;
  tracker.SetBox(view::ViewRect{kLeft, kTop, kLeft + 599, kTop + 399});
  const view::CanvasPoint tl = at(c[1]), tr = at(c[2]), br = at(c[3]), bl = at(c[0]);
  tracker.DragHandle(0, tl.x, tl.y, 0, 0, nullptr);
  tracker.DragHandle(2, tr.x, tr.y, 0, 0, nullptr);
  tracker.DragHandle(4, br.x, br.y, 0, 0, nullptr);
  tracker.DragHandle(6, bl.x, bl.y, 0, 0, nullptr);
  ASSERT_EQ(tracker.Corners()[view::CAdvTracker::kBottomLeft], bl);

  editing::ApplyTrackerEdit(state);
  cv::Mat grey;
  cv::cvtColor(Shown(), grey, cv::COLOR_BGR2GRAY);
  // About the sheet's size, and upright: the band runs straight across the top.
  EXPECT_NEAR(grey.cols, 300, 6);
  EXPECT_NEAR(grey.rows, 200, 6);
  const int w = grey.cols, h = grey.rows;
  EXPECT_LT(cv::mean(grey(cv::Rect(6, 6, w - 12, 28)))[0], 30);
  EXPECT_GT(cv::mean(grey(cv::Rect(6, 46, w - 12, h - 52)))[0], 225);
  EXPECT_LT(cv::mean(grey(cv::Rect(6, 6, 12, 28)))[0], 30);  // the band's left end too
}

TEST_F(CropCommandTest, CrossedCornersAreRefusedAndNothingChanges) {
  SelectPageRect(cv::Rect(50, 40, 200, 150));
  view::CAdvTracker& tracker = *state.ActiveTracker;
  // The top-left corner dragged below the bottom-left one: the left edge points up.
  tracker.DragHandle(0, kLeft + 50, kTop + 185, 0, 0, nullptr);
  tracker.DragHandle(6, kLeft + 50, kTop + 85, 0, 0, nullptr);
  ASSERT_EQ(tracker.Corners()[view::CAdvTracker::kBottomLeft],
            (view::CanvasPoint{kLeft + 50, kTop + 85}));
  state.FaxRendered = true;
  editing::ApplyTrackerEdit(state);
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages()[0].caption, "提示");
  EXPECT_TRUE(messages.Messages()[0].owned);
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
  EXPECT_EQ(Steps(), 1);
  EXPECT_NE(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 1);
  EXPECT_EQ(state.CurrentFilePath, "page.tif");
  EXPECT_TRUE(state.FaxRendered);
}

TEST_F(CropCommandTest, UndoReturnsThePageBeforeTheCrop) {
  SelectPageRect(cv::Rect(10, 10, 100, 100));
  editing::ApplyTrackerEdit(state);
  ASSERT_EQ(Shown().size(), cv::Size(100, 100));
  editing::UndoEdit(state);
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
  editing::RedoEdit(state);
  EXPECT_EQ(DifferingBytes(Shown(), page(cv::Rect(10, 10, 100, 100))), 0);
}

TEST_F(CropCommandTest, CancelLeavesPageAndHistory) {
  SelectPageRect(cv::Rect(10, 10, 100, 100));
  EndTrackerCancel(state);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 1);  // cancelling keeps what OK would apply
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
  EXPECT_EQ(Steps(), 1);
  editing::ApplyTrackerEdit(state);  // no tracker: nothing
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
}

TEST_F(CropCommandTest, ConfirmingARegionSelectionEndsItWithoutCropping) {
  SelectPageRect(cv::Rect(10, 10, 100, 100));
  EndTrackerCancel(state);
  editing::StartRegionBlackWhite(state);  // EditMode is still 1 from the crop
  editing::ApplyTrackerEdit(state);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(state.CurrentFilePath, "page.tif");
}

TEST_F(CropCommandTest, WithoutEditModeConfirmingDoesNothing) {
  SelectPageRect(cv::Rect(10, 10, 100, 100));
  state.EditMode = 0;
  editing::ApplyTrackerEdit(state);
  EXPECT_NE(state.ActiveTracker, nullptr);
  EXPECT_EQ(Steps(), 1);
}

}  // namespace
