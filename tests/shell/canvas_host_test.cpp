// The canvas as the view code's host: calls from worker threads, the scroll bar, mouse.
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <thread>

#include "resources/window_messages.h"
#include "shell/canvas_widget.h"
#include "shell/shell_fixture.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"

// SetStatusText has to return without waiting for the UI thread: this thread sits in join() and
// handles no events until the worker ends. The text then turns up while ProcessUntil runs the
// event loop.
TEST_F(ShellTest, StatusTextFromAWorkerThreadArrivesOnTheUiThread) {
  shell::MainWindow& w = Window();
  std::thread worker([&] { w.Canvas()->SetStatusText(QString::fromUtf8("显示比：50.00%")); });
  worker.join();
  ASSERT_TRUE(ProcessUntil([&] { return !w.Canvas()->StatusText().isEmpty(); }));
  EXPECT_EQ(w.Canvas()->StatusText(), QString::fromUtf8("显示比：50.00%"));
}

TEST_F(ShellTest, InvalidateFromAWorkerThreadIsQueuedSafely) {
  shell::MainWindow& w = Window();
  w.show();
  std::thread worker([&] {
    // The flag alternates with i, so 25 requests go out with true and 25 with false.
    for (int i = 0; i < 50; ++i) w.Canvas()->Invalidate(QRect(0, 35, 100, 100), i % 2 == 0);
  });
  worker.join();
  // The requests are handled here, after the worker has ended. Getting through them with the
  // window still up is the whole check.
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
}

TEST_F(ShellTest, ClientRectIsTheCanvas) {
  shell::MainWindow& w = Window();
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.Canvas()->ClientRect(), QRect(QPoint(0, 0), w.Canvas()->size()));
  EXPECT_EQ(State().Host, static_cast<view::CanvasHost*>(w.Canvas()));
}

TEST_F(ShellTest, TheHostIsWithdrawnWhenTheWindowGoes) {
  // Declared outside the inner block so that it outlives the window, whose destruction has to
  // reset Host to null.
  view::AppState state;
  { shell::MainWindow w(state); }
  EXPECT_EQ(state.Host, nullptr);
}

// The record lists minimum, maximum, page and position. With page 0 the bar keeps the maximum and
// gets a page step of 1. With page p the last position is maximum - p + 1: 1000 - 100 + 1 = 901.
// For 50 and 100 that would be -49, so the bar stops at the minimum, 0.
struct ScrollCase {
  view::ScrollRecord record;
  int qtMaximum;
  int pageStep;
};

class ScrollBarTest : public ShellTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollBarTest, RecordIsWrittenAsRangeAndPosition) {
  shell::MainWindow& w = Window();
  const ScrollCase& c = GetParam();
  int moves = 0;
  // Connected before the record is written, so that a valueChanged sent during the write is
  // counted.
  QObject::connect(w.VerticalScrollBar(), &QScrollBar::valueChanged, [&] { ++moves; });
  w.Canvas()->SetScrollBar(c.record);
  QScrollBar* bar = w.VerticalScrollBar();
  EXPECT_EQ(bar->minimum(), c.record.minimum);
  EXPECT_EQ(bar->maximum(), c.qtMaximum);
  EXPECT_EQ(bar->pageStep(), c.pageStep);
  EXPECT_EQ(bar->value(), std::min(c.record.position, c.qtMaximum));
  EXPECT_EQ(moves, 0) << "writing the bar does not scroll the view again";
}

INSTANTIATE_TEST_SUITE_P(
    Records, ScrollBarTest,
    ::testing::Values(ScrollCase{{0, 1, 0, 0}, 1, 1},             // the starting record
                      ScrollCase{{0, 1000, 0, 250}, 1000, 1},     // no page: max is the last
                      ScrollCase{{0, 1000, 100, 250}, 901, 100},  // page p: last is max - p + 1
                      ScrollCase{{0, 50, 100, 0}, 0, 100}));      // page larger than the range

TEST_F(ShellTest, ScrollBarFromAWorkerThreadIsApplied) {
  shell::MainWindow& w = Window();
  std::thread worker([&] { w.Canvas()->SetScrollBar(view::ScrollRecord{0, 600, 0, 120}); });
  worker.join();
  // Without a page the maximum arrives unchanged as 600. The value is read with no further wait,
  // so range and position have to be applied together.
  ASSERT_TRUE(ProcessUntil([&] { return w.VerticalScrollBar()->maximum() == 600; }));
  EXPECT_EQ(w.VerticalScrollBar()->value(), 120);
}

TEST_F(ShellTest, MessagesPostedFromAWorkerReachTheWindow) {
  shell::MainWindow& w = Window();
  view::AppState& state = State();
  CreateTracker(state, 0, 0, 100, 100);
  ASSERT_TRUE(state.ActiveTracker);
  std::thread worker([&] { w.Canvas()->PostMessage(MSG_TRACKER_CANCEL); });
  worker.join();
  // The tracker goes only when the window handles the posted message, which needs the event loop
  // of this thread.
  ASSERT_TRUE(ProcessUntil([&] { return !state.ActiveTracker; }));
}

TEST_F(ShellTest, CaptureIsAFlagWhileTheButtonIsDown) {
  shell::CanvasWidget* canvas = Window().Canvas();
  EXPECT_FALSE(canvas->HasCapture());
  canvas->SetCapture();
  EXPECT_TRUE(canvas->HasCapture());
  canvas->ReleaseCapture();
  EXPECT_FALSE(canvas->HasCapture());
  EXPECT_GT(canvas->LogicalDpiX(), 0);
  EXPECT_GT(canvas->LogicalDpiY(), 0);
}
