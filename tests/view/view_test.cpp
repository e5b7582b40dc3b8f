/*
 * Drives the view functions on a plain state object and checks two results side by side: the
 * fields they change and the calls they make on a recording host. A test usually opens a page,
 * calls a zoom, scroll, refresh or paint function, then reads the state and the host's log.
 * Painting is checked by drawing into an image and sampling single pixels. The host must be
 * attached before a call, and its log is cleared wherever an exact number of calls is expected.
 */
#include "view/view.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <thread>

#include "resources/window_messages.h"
#include "support/message_recorder.h"
#include "support/recording_host.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"

namespace {

// A fresh state with a page fitted to the A4 view at the origin of a 1000-wide client.
class ViewTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so zoom, scroll and host records never carry
  // over from one test to the next.
  void SetUp() override { state.Host = &host; }
  void OpenPage(int width, int height) {
    ASSERT_TRUE(state.PageImage.Create(width, height, 24, 0));
    state.PageImage.Fill(0x00c80000);  // blue, green, red bytes: red 200
    // The view rectangles hold edges while the placement holds a size: 896 - 103 = 793 and 1178 -
    // 55 = 1123. Both must describe the same area.
    state.PageImage.CurrentView = state.PageImage.BaseView = view::ViewRect{103, 55, 896, 1178};
    state.PagePlacement = view::PagePlacementRect{103, 55, 793, 1123};
  }
  view::AppState state;
  RecordingHost host;
};

}  // namespace

TEST_F(ViewTest, StatusLineOfAFittedA4Scan) {
  OpenPage(2480, 3508);
  // Values are cut, not rounded. 793 / 2480 is 31.98%, shown as 31%, and 793 pixels at 96 DPI are
  // 209.8 mm, shown as 209.
  EXPECT_EQ(FormatStatusLine(state.PageImage, 96, 96).toStdString(),
            "显示比：31%, 标尺比例:100%,视图坐标:103,55,896,1178 像素:793x1123:2480x3508(原图), "
            "宽高:209x297:656x928mm(原图) DPI:96x96");
  // Unequal values prove that the horizontal DPI is printed first.
  EXPECT_TRUE(FormatStatusLine(state.PageImage, 144, 120).endsWith("DPI:144x120"));
}

TEST_F(ViewTest, ZoomStepsAreTenthsOfTheFittedSizeUpToFiveEachWay) {
  OpenPage(100, 100);
  struct Step {
    int (*zoom)(view::AppState&);
    int result, level, width, height;
  };
  // Fitted 793 x 1123: a step is 79 x 112.
  const Step steps[] = {
      {view::ZoomIn, 1, 1, 872, 1235},   {view::ZoomIn, 1, 2, 951, 1347},
      {view::ZoomIn, 1, 3, 1030, 1459},  {view::ZoomIn, 1, 4, 1109, 1571},
      {view::ZoomIn, 1, 5, 1188, 1683},  {view::ZoomIn, 0, 5, 1188, 1683},
      {view::ZoomOut, 1, 4, 1109, 1571},
  };
  // The rows share one state, so their order matters: the sixth zoom in is refused at level 5, and
  // the zoom out after it starts from there.
  for (const Step& s : steps) {
    host.Clear();
    EXPECT_EQ(s.zoom(state), s.result);
    EXPECT_EQ(state.ZoomInSteps - state.ZoomOutSteps, s.level);
    EXPECT_EQ(state.PageImage.CurrentView, (view::ViewRect{103, 55, 103 + s.width, 55 + s.height}));
    // The ratio is taken against the fitted width, so the first step gives 872 / 793.
    EXPECT_DOUBLE_EQ(state.ZoomRatio, s.width / 793.0);
    if (s.result) {
      ASSERT_EQ(host.Invalidations().size(), 1u);
      EXPECT_TRUE(host.Invalidations()[0].erase);
    } else {
      // A refused step must not cause a repaint.
      EXPECT_TRUE(host.Invalidations().empty());
    }
  }
}

TEST_F(ViewTest, ZoomOutTwiceThenInOnce) {
  OpenPage(100, 100);
  EXPECT_EQ(ZoomOut(state), 1);
  EXPECT_EQ(ZoomOut(state), 1);
  EXPECT_EQ(state.ZoomInSteps - state.ZoomOutSteps, -2);
  EXPECT_EQ(ZoomIn(state), 1);
  EXPECT_EQ(state.ZoomInSteps - state.ZoomOutSteps, -1);
  // Two steps out and one in land exactly on 714, because sizes follow from the level and the
  // fitted size rather than from the previous size.
  EXPECT_EQ(state.PageImage.CurrentView.Width(), 793 - 79);
  EXPECT_EQ(state.PageImage.BaseView, (view::ViewRect{103, 55, 896, 1178}));
  // From level -1, four more steps reach the limit of -5.
  for (int i = 0; i < 4; ++i) ZoomOut(state);
  EXPECT_EQ(ZoomOut(state), 0);  // the fifth step out was the last one
  EXPECT_EQ(state.PageImage.CurrentView.Width(), 793 - 5 * 79);
}

TEST_F(ViewTest, ZoomWithoutAPageAsksForOne) {
  // The recorder has to exist before the zoom calls so that it can catch their messages.
  MessageRecorder recorder;
  EXPECT_EQ(ZoomIn(state), 0);
  EXPECT_EQ(ZoomOut(state), 0);
  const auto messages = recorder.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].caption, "提示");
  EXPECT_TRUE(messages[0].owned);
  EXPECT_FALSE(messages[0].text.empty());
  EXPECT_EQ(state.ZoomInSteps, 0);
  EXPECT_DOUBLE_EQ(state.ZoomRatio, 1.0);
}

TEST_F(ViewTest, ResetViewRestoresTheStartingValues) {
  OpenPage(100, 100);
  ZoomIn(state);
  state.ScrollState = view::ScrollRecord{0, 400, 0, 120};
  state.BlackWhiteThreshold = 90;
  state.FaxRendered = true;
  state.BusyWorkers = 1;  // a worker still running when the file is opened
  // Drops what ZoomIn recorded, so the single scroll bar write below belongs to ResetView.
  host.Clear();
  ResetView(state);
  EXPECT_EQ(state.ZoomInSteps, 0);
  EXPECT_EQ(state.ZoomOutSteps, 0);
  EXPECT_DOUBLE_EQ(state.ZoomRatio, 1.0);
  EXPECT_EQ(state.BlackWhiteThreshold, 120);
  EXPECT_FALSE(state.FaxRendered);
  EXPECT_EQ(state.BusyWorkers, 1) << "the indicator waits for that worker all the same";
  // A maximum of 1 is the value at which ScrollView ignores input.
  EXPECT_EQ(state.ScrollState.maximum, 1);
  EXPECT_EQ(state.ScrollState.position, 0);
  ASSERT_EQ(host.ScrollBarWrites().size(), 1u);
  EXPECT_EQ(host.ScrollBarWrites()[0].maximum, 1);
  EXPECT_EQ(host.ScrollBarWrites()[0].position, 0);
}

// The step is the maximum divided by ten in whole numbers: 400 gives 40, so 390 + 40 is held at
// 400, while 9 gives 0 and the position stays at 5.
TEST_F(ViewTest, ScrollStepsAreATenthOfTheRangeAndStayInIt) {
  struct Case {
    int maximum, position;
    view::ScrollCode code;
    int thumb;
    int expected;
  };
  const Case cases[] = {
      {400, 0, view::ScrollCode::LineDown, 0, 40},
      {400, 0, view::ScrollCode::PageDown, 0, 40},
      {400, 390, view::ScrollCode::LineDown, 0, 400},
      {400, 400, view::ScrollCode::LineDown, 0, 400},
      {400, 100, view::ScrollCode::LineUp, 0, 60},
      {400, 20, view::ScrollCode::PageUp, 0, 0},
      {400, 0, view::ScrollCode::ThumbTrack, 10, 10},
      {400, 10, view::ScrollCode::ThumbTrack, 999, 400},
      {400, 100, view::ScrollCode::Other, 0, 100},
      {9, 5, view::ScrollCode::LineDown, 0, 5},
  };
  for (const Case& c : cases) {
    host.Clear();
    state.ScrollState = view::ScrollRecord{0, c.maximum, 0, c.position};
    ScrollView(state, c.code, c.thumb);
    EXPECT_EQ(state.ScrollState.position, c.expected)
        << "max " << c.maximum << " at " << c.position << " code " << static_cast<int>(c.code);
    // The bar is written and the view repainted even when the position did not move, as with the
    // Other code.
    ASSERT_EQ(host.ScrollBarWrites().size(), 1u);
    EXPECT_EQ(host.ScrollBarWrites()[0].position, c.expected);
    ASSERT_EQ(host.Invalidations().size(), 1u);
    EXPECT_FALSE(host.Invalidations()[0].erase);
  }
}

TEST_F(ViewTest, ScrollDoesNothingWhileThePageFits) {
  state.ScrollState = view::ScrollRecord{0, 1, 0, 0};
  ScrollView(state, view::ScrollCode::LineDown, 0);
  // Thumb position 1 lies within the range, so it is the maximum of 1 that stops the move, not
  // clamping.
  ScrollView(state, view::ScrollCode::ThumbTrack, 1);
  EXPECT_EQ(state.ScrollState.position, 0);
  EXPECT_TRUE(host.ScrollBarWrites().empty());
  EXPECT_TRUE(host.Invalidations().empty());
}

TEST_F(ViewTest, RefreshViewCoversRulersAndPageFromAnyThread) {
  host.SetClientRect(QRect(0, 0, 849, 770));
  std::thread worker([this] { RefreshView(state, true); });
  // Joining first fixes the order of the two recorded calls.
  worker.join();
  RefreshView(state, false);
  const auto calls = host.Invalidations();
  ASSERT_EQ(calls.size(), 2u);
  // The area starts 35 pixels down and takes the remaining height, 770 - 35 = 735.
  EXPECT_EQ(calls[0].area, QRect(0, 35, 849, 735));
  EXPECT_TRUE(calls[0].erase);
  EXPECT_FALSE(calls[1].erase);
}

// Scroll is added to the vertical offset before scaling: y 25 with scroll 5 gives (25 - 20 + 5) *
// 100 / 50 = 20.
TEST_F(ViewTest, WindowToPageInvertsThePaint) {
  state.PageImage.CurrentView = view::ViewRect{10, 20, 110, 70};  // 100 x 50 on the canvas
  state.PagePlacement = view::PagePlacementRect{10, 20, 100, 50};
  struct Case {
    view::CanvasPoint point;
    int scroll;
    view::CanvasPoint expected;  // in a 200 x 100 image: 2 pixels per canvas pixel
  };
  const Case cases[] = {
      {{10, 20}, 0, {0, 0}},   {{15, 25}, 0, {10, 10}},  {{110, 70}, 0, {200, 100}},
      {{15, 25}, 5, {10, 20}}, {{5, 10}, 0, {-10, -20}},  // no clipping
  };
  for (const Case& c : cases) {
    state.ScrollState.position = c.scroll;
    EXPECT_EQ(WindowToPage(state, c.point, 200, 100), c.expected);
  }
  state.ScrollState.position = 0;
  EXPECT_EQ(WindowToPage(state, {13, 23}, 150, 75), (view::CanvasPoint{4, 4}));  // 4.5 truncated
  // A view of zero width yields the origin instead of a division by zero, although its height is
  // still 50.
  state.PageImage.CurrentView = view::ViewRect{10, 20, 10, 70};
  EXPECT_EQ(WindowToPage(state, {15, 25}, 200, 100), (view::CanvasPoint{0, 0}));
}

TEST_F(ViewTest, PaintMovesThePageToTheRulerAndDrawsInOrder) {
  OpenPage(200, 300);
  state.PageImage.CurrentView =
      view::ViewRect{0, 0, 200, 300};  // e.g. after the window was resized
  QImage canvas(1000, 800, QImage::Format_RGB32);
  canvas.fill(qRgb(240, 240, 240));
  {
    QPainter painter(&canvas);
    PaintCanvas(painter, state);
  }
  // Painting moves the view to the ruler corner but keeps its size of 200 x 300.
  EXPECT_EQ(state.PageImage.CurrentView, (view::ViewRect{103, 55, 303, 355}));
  EXPECT_EQ(state.PagePlacement.x, 103);
  EXPECT_EQ(state.PagePlacement.y, 55);
  EXPECT_EQ(canvas.pixel(200, 200), qRgb(200, 0, 0));
  // The page ends before x = 303, so this pixel still shows the background.
  EXPECT_EQ(canvas.pixel(304, 200), qRgb(240, 240, 240));
  EXPECT_EQ(canvas.pixel(290, 340), qRgb(200, 0, 0));
  // Page handles: the corner (303, 355) is the centre of an inverted 7 x 7 square.
  EXPECT_EQ(canvas.pixel(304, 356), qRgb(15, 15, 15));
  // The square spans 300 to 306 and 352 to 358. This corner lies on the page, so red 200 inverts
  // to 55, and the next pixel out diagonally is untouched.
  EXPECT_EQ(canvas.pixel(300, 352), qRgb(55, 255, 255));
  EXPECT_EQ(canvas.pixel(299, 351), qRgb(200, 0, 0));
  EXPECT_TRUE(host.StatusText().startsWith("显示比：100%"));

  // The tracker is drawn last, over the page.
  CreateTracker(state, 150, 150, 100, 100);
  {
    QPainter painter(&canvas);
    PaintCanvas(painter, state);
  }
  EXPECT_EQ(canvas.pixel(175, 150), qRgb(0, 159, 60));

  // A repaint (the scaled page kept from before) gives the same page.
  canvas.fill(Qt::white);
  {
    // The view already sits at the ruler corner now, so this paint must leave it in place.
    QPainter painter(&canvas);
    PaintCanvas(painter, state);
  }
  EXPECT_EQ(canvas.pixel(290, 340), qRgb(200, 0, 0));
  EXPECT_EQ(canvas.pixel(175, 150), qRgb(0, 159, 60));
}

TEST_F(ViewTest, PaintWithoutAPageKeepsTheStatusText) {
  host.SetStatusText("earlier");
  QImage canvas(1000, 800, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    PaintCanvas(painter, state);
  }
  EXPECT_EQ(host.StatusText(), "earlier");
  // The ruler origin is set and the ruler drawn even without a page.
  EXPECT_EQ(state.Ruler, (view::CanvasPoint{103, 55}));
  EXPECT_EQ(canvas.pixel(103, 40), qRgb(0, 0, 0));
}
