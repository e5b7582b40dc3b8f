#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>

#include "resources/window_messages.h"
#include "support/recording_host.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"
#include "view/page_handle.h"
#include "view/tracker_loupe.h"
#include "view/view.h"

namespace {

constexpr view::ViewRect kFittedPage{103, 55, 896, 1178};  // A4 fitted in a 1000-wide client

// A fresh state with a fitted page, driven through the window's mouse functions.
class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.Host = &host;
    ASSERT_TRUE(state.PageImage.Create(100, 100, 24, 0));
    state.PageImage.CurrentView = state.PageImage.BaseView = kFittedPage;
    state.PagePlacement = view::PagePlacementRect{103, 55, 793, 1123};
  }
  // Hover to `from`, press, move through `path`, release `heldMs` later.
  void Drag(view::CanvasPoint from, std::initializer_list<view::CanvasPoint> path,
            int64_t heldMs = 500) {
    CanvasMouseMove(state, from);
    CanvasMouseDown(state, from, now);
    for (view::CanvasPoint p : path) CanvasMouseMove(state, p);
    now += heldMs;
    CanvasMouseUp(state, path.size() ? *(path.end() - 1) : from, now);
    now += 1000;
  }
  void Click(view::CanvasPoint at, int64_t heldMs = 50) { Drag(at, {}, heldMs); }
  view::CAdvTracker& Tracker() { return *state.ActiveTracker; }
  void PaintTracker() {
    QImage canvas(1000, 1200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    Tracker().Draw(painter, 1.0);
  }

  view::AppState state;
  RecordingHost host;
  int64_t now = 10000;
};

view::ViewRect Box(const view::CAdvTracker& t) { return t.Rect(); }

}  // namespace

TEST_F(TrackerTest, CreateTrackerShiftsTheTrackerOntoThePage) {
  struct Case {
    int x, y, w, h;
    view::ViewRect expected;
  };
  const Case cases[] = {
      {103, 55, 100, 100, {103, 55, 203, 155}},       // at the page origin: stays
      {850, 100, 100, 100, {796, 100, 896, 200}},     // past the right edge: shifted left
      {200, 1150, 100, 100, {796, 1078, 896, 1178}},  // past the bottom: bottom-right to (R, B)
      {40, 40, 30, 30, {40, 40, 70, 70}},             // its bottom-right is not on the page:
                                                      // shifted by (R - right, 0)...
  };
  for (const Case& c : cases) {
    view::CAdvTracker& t = CreateTracker(state, c.x, c.y, c.w, c.h);
    EXPECT_EQ(state.ActiveTracker.get(), &t);
    if (c.x == 40) {  // ...which lands it at the right edge
      EXPECT_EQ(Box(t), (view::ViewRect{896 - 30, 40, 896, 70}));
      continue;
    }
    EXPECT_EQ(Box(t), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(t.Bounds(), kFittedPage);
    EXPECT_EQ(t.Corners()[view::CAdvTracker::kTopLeft],
              (view::CanvasPoint{c.expected.left, c.expected.top}));
    EXPECT_EQ(t.Corners()[view::CAdvTracker::kBottomRight],
              (view::CanvasPoint{c.expected.right, c.expected.bottom}));
    EXPECT_EQ(t.HitCode(), view::CAdvTracker::kHitNone);
    EXPECT_FALSE(t.ButtonsShown());
  }
}

TEST_F(TrackerTest, HandlesAreGrabbedWithinThreePixels) {
  CreateTracker(state, 203, 155, 200, 200);  // corners (203, 155) .. (403, 355)
  struct Case {
    view::CanvasPoint point;
    int expected;
  };
  const Case cases[] = {
      {{206, 158}, 0}, {{200, 152}, 0}, {{207, 159}, 8},  {{199, 155}, -1}, {{303, 152}, 1},
      {{403, 155}, 2}, {{405, 255}, 3}, {{406, 358}, 4},  {{407, 355}, -1}, {{303, 358}, 5},
      {{203, 355}, 6}, {{200, 258}, 7}, {{290, 357}, -1}, {{300, 250}, 8},  {{403, 250}, 8},
  };
  for (const Case& c : cases) {
    host.Clear();
    EXPECT_EQ(Tracker().HitTest(&host, c.point.x, c.point.y), c.expected)
        << c.point.x << "," << c.point.y;
    EXPECT_EQ(Tracker().HitTest(&host, c.point.x, c.point.y), Tracker().HitCode());
    EXPECT_TRUE(host.PostedMessages().empty());
  }
  // Only hits take the mouse.
  CanvasMouseDown(state, {50, 50}, now);
  EXPECT_FALSE(host.HasCapture());
  CanvasMouseDown(state, {300, 250}, now);
  EXPECT_TRUE(host.HasCapture());
}

TEST_F(TrackerTest, MovingIsRefusedWhenACornerWouldLeaveThePage) {
  CreateTracker(state, 780, 100, 100, 100);  // right edge at 880, page right at 896
  Drag({800, 150}, {{810, 155}});
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{790, 105, 890, 205}));
  Drag({800, 150}, {{810, 150}});  // 900 would be off the page: refused, nothing moves
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{790, 105, 890, 205}));
  EXPECT_EQ(Tracker().Corners()[view::CAdvTracker::kTopRight], (view::CanvasPoint{890, 105}));
  Drag({800, 150}, {{805, 150}});  // 895 is the page's last column
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{795, 105, 895, 205}));

  // The cursor must be inside the frame: a step that jumps past its edge is refused.
  CreateTracker(state, 300, 300, 100, 100);
  Drag({390, 350}, {{420, 350}, {425, 350}});
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{300, 300, 400, 400}));
}

TEST_F(TrackerTest, TheFirstStepIsMeasuredFromThePress) {
  CreateTracker(state, 300, 300, 100, 100);
  state.MousePrevious = view::CanvasPoint{800, 900};  // the last move seen, long before the press
  CanvasMouseDown(state, {350, 350}, now);
  CanvasMouseMove(state, {360, 352});
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{310, 302, 410, 402}));
}

TEST_F(TrackerTest, MovingAskedTheHostToRepaintOldAndNewPlace) {
  CreateTracker(state, 300, 300, 100, 100);
  CanvasMouseMove(state, {350, 350});
  CanvasMouseDown(state, {350, 350}, now);
  host.Clear();
  CanvasMouseMove(state, {360, 350});
  const auto calls = host.Invalidations();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].area, QRect(295, 295, 110, 110));  // old box grown by 5
  EXPECT_EQ(calls[1].area, QRect(306, 296, 108, 108));  // new box grown by 4
  EXPECT_FALSE(calls[0].erase || calls[1].erase);
}

TEST_F(TrackerTest, RegionModeKeepsAnUprightRectangle) {
  CreateTracker(state, 300, 300, 100, 100).SetRegionMode(true);
  Drag({300, 300}, {{450, 320}});  // handle 0 past the right edge: no change
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{300, 300, 400, 400}));
  host.Clear();
  Drag({300, 300}, {{350, 320}});
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{350, 320, 400, 400}));
  ASSERT_GE(host.Invalidations().size(), 2u);
  EXPECT_EQ(host.Invalidations()[0].area, QRect(295, 295, 110, 110));  // the old frame goes
  Drag({400, 400}, {{380, 330}});  // handle 4 up and left, still below/right of top-left
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{350, 320, 380, 330}));
  Drag({365, 330}, {{365, 500}});  // handle 5: only the bottom follows
  const view::ViewRect r{350, 320, 380, 500};
  EXPECT_EQ(Box(Tracker()), r);
  const auto& c = Tracker().Corners();
  EXPECT_EQ(c[view::CAdvTracker::kTopLeft], (view::CanvasPoint{r.left, r.top}));
  EXPECT_EQ(c[view::CAdvTracker::kBottomLeft], (view::CanvasPoint{r.left, r.bottom}));
  EXPECT_EQ(c[view::CAdvTracker::kTopRight], (view::CanvasPoint{r.right, r.top}));
  EXPECT_EQ(c[view::CAdvTracker::kBottomRight], (view::CanvasPoint{r.right, r.bottom}));

  // A region moves without the page's bounds check.
  CreateTracker(state, 780, 100, 100, 100).SetRegionMode(true);
  Drag({830, 150}, {{930, 150}});
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{880, 100, 980, 200}));
}

TEST_F(TrackerTest, QuadrilateralCornersMoveOnTheirOwn) {
  CreateTracker(state, 300, 300, 100, 100);
  Drag({400, 400}, {{420, 430}});  // corner 4 alone
  const auto& c = Tracker().Corners();
  EXPECT_EQ(c[view::CAdvTracker::kBottomRight], (view::CanvasPoint{420, 430}));
  EXPECT_EQ(c[view::CAdvTracker::kTopRight], (view::CanvasPoint{400, 300}));
  EXPECT_EQ(c[view::CAdvTracker::kBottomLeft], (view::CanvasPoint{300, 400}));
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{300, 300, 420, 430}));

  // Handle 3: both right corners along the right edge's normal (the edge leans, 20 across
  // over 130 down), by the pointer's 5 pixels' distance from the edge.
  Drag({410, 365}, {{415, 365}});
  EXPECT_EQ(c[view::CAdvTracker::kTopRight], (view::CanvasPoint{405, 299}));
  EXPECT_EQ(c[view::CAdvTracker::kBottomRight], (view::CanvasPoint{425, 429}));

  Drag({300, 300}, {{500, 310}});  // corner 0 may not pass the right side: unchanged
  EXPECT_EQ(c[view::CAdvTracker::kTopLeft], (view::CanvasPoint{300, 300}));
  Drag({300, 300}, {{90, 310}});  // off the page: a handle only follows inside the bounds
  EXPECT_EQ(c[view::CAdvTracker::kTopLeft], (view::CanvasPoint{300, 300}));
}

// An edge handle moves its edge, both its corners, along the edge's normal: the edge keeps its
// slant and follows the pointer's distance from it, not the pointer's step along it.
TEST_F(TrackerTest, AnEdgeHandleMovesItsTwoCornersAlongTheNormal) {
  view::CAdvTracker& t = CreateTracker(state, 300, 300, 200, 200);
  t.DragHandle(2, 500, 340, 0, 0, nullptr);  // the top edge slopes: (300,300) -> (500,340)
  const auto& c = t.Corners();
  const view::CanvasPoint mid = t.HandlePoint(1);
  EXPECT_EQ(mid, (view::CanvasPoint{400, 320}));
  // Grabbed 2 pixels off the middle and dragged up and to the left, to 48 pixels beyond the
  // edge along its outward normal (0.196, -0.981): both top corners move by (10, -47).
  Drag({mid.x + 2, mid.y}, {{mid.x - 3, mid.y - 20}, {mid.x - 8, mid.y - 51}});
  EXPECT_EQ(c[view::CAdvTracker::kTopLeft], (view::CanvasPoint{310, 253}));
  EXPECT_EQ(c[view::CAdvTracker::kTopRight], (view::CanvasPoint{510, 293}));
  EXPECT_EQ(c[view::CAdvTracker::kBottomLeft], (view::CanvasPoint{300, 500}));
  EXPECT_EQ(c[view::CAdvTracker::kBottomRight], (view::CanvasPoint{500, 500}));

  // An upright edge moves straight: handle 5 (bottom) by the pointer's y step only.
  const view::CanvasPoint bottom = t.HandlePoint(5);
  Drag(bottom, {{bottom.x + 30, bottom.y + 40}});
  EXPECT_EQ(c[view::CAdvTracker::kBottomLeft], (view::CanvasPoint{300, 540}));
  EXPECT_EQ(c[view::CAdvTracker::kBottomRight], (view::CanvasPoint{500, 540}));

  // An edge dragged across the opposite one would turn the frame inside out: refused.
  const auto before = t.Corners();
  Drag(t.HandlePoint(5), {{400, 200}});
  EXPECT_EQ(t.Corners(), before);
}

// While a handle is dragged a round loupe beside the pointer shows the page three times larger;
// it goes with the release, and a region tracker has none.
TEST_F(TrackerTest, ALoupeShowsWhileAHandleIsDragged) {
  // A blue page, red around the pixel under the pointer (420, 430): page pixel (40, 33).
  cv::Mat page(100, 100, CV_8UC3, cv::Scalar(255, 0, 0));
  page(cv::Rect(34, 27, 12, 12)).setTo(cv::Scalar(0, 0, 255));
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    state.PageImage.Image() = page;
  }
  CreateTracker(state, 300, 300, 100, 100);
  const view::CanvasPoint corner{400, 400};
  CanvasMouseMove(state, corner);
  CanvasMouseDown(state, corner, now);
  CanvasMouseMove(state, view::CanvasPoint{420, 430});
  ASSERT_TRUE(view::LoupeShown(state));
  const QRect loupe = view::LoupeRect(view::CanvasPoint{420, 430}, host.ClientRect());
  EXPECT_FALSE(loupe.contains(420, 430));
  const auto invalidated = host.Invalidations();
  EXPECT_TRUE(std::any_of(invalidated.begin(), invalidated.end(),
                          [&](const auto& i) { return i.area.contains(loupe); }));
  QImage canvas(1000, 1200, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    view::PaintCanvas(painter, state);
  }
  // The loupe's middle shows the page under the pointer (red) where the page drawn there is
  // blue; the box's corner, outside the circle, shows the page as drawn.
  const QColor middle = canvas.pixelColor(loupe.center() + QPoint(12, 12));
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.blue(), 60);
  EXPECT_EQ(canvas.pixelColor(loupe.topLeft() + QPoint(2, 2)), QColor(Qt::blue));
  now += 500;
  CanvasMouseUp(state, view::CanvasPoint{420, 430}, now);
  EXPECT_FALSE(view::LoupeShown(state));

  view::CAdvTracker& region = CreateTracker(state, 300, 300, 100, 100);
  region.SetRegionMode(true);
  CanvasMouseDown(state, corner, now);
  CanvasMouseMove(state, view::CanvasPoint{410, 410});
  EXPECT_FALSE(view::LoupeShown(state));
  CanvasMouseUp(state, view::CanvasPoint{410, 410}, now + 500);
}

TEST_F(TrackerTest, InsideQuadUsesTheLinesThroughTheCorners) {
  view::CAdvTracker& t = CreateTracker(state, 200, 200, 100, 100);
  t.DragHandle(2, 300, 220, 0, 20, nullptr);   // top edge now slopes down to the right
  t.DragHandle(6, 180, 300, -20, 0, nullptr);  // left edge now leans left at the bottom
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {
      {250, 205, false},  // above the sloping top edge (10 at x 250)
      {250, 210, true},   // on it
      {250, 250, true},  {300, 250, true},  {301, 250, false},  // right edge x = 300
      {250, 300, true},  {250, 301, false},                     // bottom edge y = 300
      {190, 300, true},  {189, 250, false},                     // left edge x 200 -> 180
  };
  for (const Case& c : cases) EXPECT_EQ(t.InsideQuad(c.x, c.y), c.inside) << c.x << "," << c.y;
  EXPECT_TRUE(t.InBounds(103, 55));
  EXPECT_FALSE(t.InBounds(896, 100));
  EXPECT_TRUE(t.CornersInside(595, 0));  // right corners reach 895
  EXPECT_FALSE(t.CornersInside(596, 0));
}

TEST_F(TrackerTest, ASealCanMoveButKeepsItsShape) {
  view::CvImage seal;
  seal.CopyFrom(cv::Mat(10, 10, CV_8UC3, cv::Scalar(0, 0, 255)), view::kKeepColour);
  view::CAdvTracker& t = CreateTracker(state, 300, 300, 50, 50);
  t.SetSealImage(seal);
  ASSERT_NE(t.SealImage(), nullptr);
  EXPECT_EQ(t.SealImage()->Width(), 10);
  Drag({350, 350}, {{380, 390}});
  EXPECT_EQ(Box(t), (view::ViewRect{300, 300, 350, 350}));
  Drag({325, 325}, {{335, 330}});
  EXPECT_EQ(Box(t), (view::ViewRect{310, 305, 360, 355}));

  // Drawn stretched over the box.
  QImage canvas(600, 600, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    t.Draw(painter, 1.0);
  }
  EXPECT_EQ(canvas.pixel(335, 330), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(360, 355), qRgb(255, 0, 0));  // the box's far edge, + 1
  EXPECT_EQ(canvas.pixel(362, 330), qRgb(255, 255, 255));
}

TEST_F(TrackerTest, PressLengthTogglesTheLabels) {
  struct Case {
    bool before;
    int64_t heldMs;
    bool after;
  };
  const Case cases[] = {{false, 149, true}, {false, 150, false}, {false, 900, false},
                        {true, 149, false}, {true, 150, false},  {true, 151, true}};
  for (const Case& c : cases) {
    CreateTracker(state, 300, 300, 100, 100).SetButtonsShown(c.before);
    Click({100, 900}, c.heldMs);  // anywhere: the time decides
    EXPECT_EQ(Tracker().ButtonsShown(), c.after) << c.before << " " << c.heldMs;
  }
  // A short click shows them, a second one hides them again.
  CreateTracker(state, 300, 300, 100, 100);
  Click({350, 350});
  EXPECT_TRUE(Tracker().ButtonsShown());
  host.Clear();
  Click({350, 350});
  EXPECT_FALSE(Tracker().ButtonsShown());
  ASSERT_FALSE(host.Invalidations().empty());
  EXPECT_EQ(host.Invalidations().back().area, QRect(295, 295, 110, 110));
  EXPECT_FALSE(host.HasCapture());  // released on button up
}

TEST_F(TrackerTest, ClickingALabelPostsItsMessage) {
  CreateTracker(state, 300, 300, 100, 100);
  PaintTracker();  // the label areas come from the last paint: centre 350, 20 above 400
  EXPECT_EQ(Tracker().OkRect(), (view::ViewRect{310, 370, 345, 390}));
  EXPECT_EQ(Tracker().CancelRect(), (view::ViewRect{355, 370, 390, 390}));

  // Hidden labels are not buttons.
  CanvasMouseDown(state, {320, 380}, now);
  EXPECT_EQ(Tracker().HitCode(), 8);
  EXPECT_TRUE(host.PostedMessages().empty());
  CanvasMouseUp(state, {320, 380}, now + 500);

  Tracker().SetButtonsShown(true);
  struct Case {
    view::CanvasPoint point;
    int message;
  };
  for (const Case& c : {Case{{310, 370}, MSG_TRACKER_OK}, Case{{344, 389}, MSG_TRACKER_OK},
                        Case{{355, 380}, MSG_TRACKER_CANCEL}}) {
    host.Clear();
    host.ReleaseCapture();
    state.PageImage.CornerHitCode = 0;
    EXPECT_EQ(Tracker().HitTest(&host, c.point.x, c.point.y), -2);
    ASSERT_EQ(host.PostedMessages(), std::vector<int>{c.message});
    EXPECT_EQ(c.message == MSG_TRACKER_OK ? 1526 : 1527, c.message);
  }
  host.Clear();
  EXPECT_EQ(Tracker().HitTest(&host, 345, 380), 8);  // right edge is outside the label
  EXPECT_TRUE(host.PostedMessages().empty());
}

TEST_F(TrackerTest, DrawsFrameLabelsAndInvertedHandles) {
  CreateTracker(state, 300, 300, 100, 100).SetButtonsShown(true);
  QImage canvas(600, 600, QImage::Format_RGB32);
  canvas.fill(qRgb(200, 200, 200));
  {
    QPainter painter(&canvas);
    Tracker().Draw(painter, 1.0);
    Tracker().DrawHandles(painter, 1.0);
  }
  const QRgb green = qRgb(0, 159, 60);
  auto greenNear = [&](int x, int y) {
    return canvas.pixel(x, y - 1) == green || canvas.pixel(x, y) == green ||
           canvas.pixel(x, y + 1) == green;
  };
  EXPECT_TRUE(greenNear(330, 300));
  EXPECT_TRUE(greenNear(330, 400));
  EXPECT_EQ(canvas.pixel(330, 330), qRgb(200, 200, 200));  // hollow
  // Handle 0 at (300, 300): the square from (296, 296) to (302, 302) is inverted.
  EXPECT_EQ(canvas.pixel(296, 296), qRgb(55, 55, 55));
  EXPECT_EQ(canvas.pixel(295, 295), qRgb(200, 200, 200));
  EXPECT_EQ(canvas.pixel(303, 297), qRgb(200, 200, 200));
  // Labels: dark text on a white cell inside each label area.
  for (const view::ViewRect& r : {Tracker().OkRect(), Tracker().CancelRect()}) {
    int dark = 0, white = 0;
    for (int y = r.top + 2; y < r.bottom; ++y)
      for (int x = r.left + 2; x < r.right; ++x) {
        const QRgb p = canvas.pixel(x, y);
        dark += qGray(p) < 80;
        white += p == qRgb(255, 255, 255);
      }
    EXPECT_GT(dark, 10);
    EXPECT_GT(white, 10);
  }
}

TEST_F(TrackerTest, PageCornerHitTest) {
  struct Case {
    int x, y, code;
  };
  const Case cases[] = {{896, 1178, 2}, {899, 1175, 2}, {893, 1181, 2}, {900, 1178, -1},
                        {892, 1178, 4}, {500, 500, 4},  {103, 55, 4},   {50, 50, -1}};
  for (const Case& c : cases) {
    state.PageImage.CornerDragFlag = 0;
    EXPECT_EQ(PageHitTest(state, c.x, c.y), c.code) << c.x << "," << c.y;
    EXPECT_EQ(state.PageImage.CornerHitCode, c.code);
    EXPECT_EQ(state.PageImage.CornerDragFlag, c.code == 2 ? 1 : 0);
  }
}

TEST_F(TrackerTest, DraggingThePageCornerKeepsTheAspectAndPullsTheTrackerBack) {
  CreateTracker(state, 600, 100, 100, 100);
  Drag({896, 1178}, {{700, 900}, {650, 55 + 561}});
  EXPECT_EQ(state.PageImage.CurrentView, (view::ViewRect{103, 55, 103 + 396, 55 + 561}));
  EXPECT_EQ(state.PageImage.BaseView, kFittedPage);
  EXPECT_DOUBLE_EQ(state.ZoomRatio, 1.0);
  EXPECT_EQ(state.ZoomInSteps, 0);
  EXPECT_EQ(state.PageImage.CornerDragFlag, 0);
  // The tracker stuck out past the new right edge (499) and was shifted left onto it.
  EXPECT_EQ(Box(Tracker()), (view::ViewRect{399, 100, 499, 200}));
  EXPECT_EQ(Tracker().Bounds(), (view::ViewRect{103, 55, 499, 616}));

  // A move after the button went up does not drag any more.
  CanvasMouseMove(state, {800, 900});
  EXPECT_EQ(state.PageImage.CurrentView.bottom, 616);
  // The drag never turns the page inside out.
  Drag({499, 616}, {{90, 40}});
  EXPECT_EQ(state.PageImage.CurrentView, (view::ViewRect{103, 55, 499, 616}));
}

TEST_F(TrackerTest, EndingTheTracker) {
  int applied = 0;
  state.ApplyTrackerEdit = [&](view::AppState& s) {
    ++applied;
    EXPECT_EQ(&s, &state);
  };
  EndTrackerOk(state);  // no tracker: nothing
  EndTrackerCancel(state);
  EXPECT_EQ(applied, 0);
  EXPECT_TRUE(host.Invalidations().empty());

  CreateTracker(state, 300, 300, 100, 100);
  EndTrackerOk(state);  // a crop or seal: the edit's own code applies and ends it
  EXPECT_EQ(applied, 1);
  EXPECT_NE(state.ActiveTracker, nullptr);

  state.ActiveTracker->SetRegionMode(true);
  EndTrackerOk(state);  // a region just ends
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  ASSERT_EQ(host.Invalidations().size(), 1u);
  EXPECT_FALSE(host.Invalidations()[0].erase);

  CreateTracker(state, 300, 300, 100, 100);
  host.Clear();
  EndTrackerCancel(state);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(host.Invalidations().size(), 1u);
  EXPECT_EQ(applied, 1);
}
