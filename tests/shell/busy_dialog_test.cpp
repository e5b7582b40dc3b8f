// The busy indicator: frames per tick, closing when its workers are done, keyboard, and a real
// worker.
#include "shell/busy_dialog.h"

#include <QKeyEvent>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <thread>

#include "resources/window_messages.h"
#include "shell/canvas_widget.h"
#include "shell/shell_fixture.h"

TEST(BusyDialogPosition, CentresWithIntegerHalves) {
  // left = owner left + (owner width / 2 - width / 2), top likewise.
  EXPECT_EQ(shell::BusyDialogPosition(QRect(10, 20, 865, 868), QSize(42, 42)), QPoint(421, 433));
  EXPECT_EQ(shell::BusyDialogPosition(QRect(0, 0, 43, 43), QSize(42, 42)), QPoint(0, 0));
  EXPECT_EQ(shell::BusyDialogPosition(QRect(-100, 5, 101, 41), QSize(41, 42)), QPoint(-70, 4));
}

TEST(BusyDialogFrames, EightFramesOfFortyTwoPixelsAreCompiledIn) {
  for (const QPixmap& frame : shell::BusyDialog::Frames()) {
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), QSize(42, 42));
  }
  // The frames differ from each other (it is an animation).
  EXPECT_NE(shell::BusyDialog::Frames()[0].toImage(), shell::BusyDialog::Frames()[1].toImage());
}

TEST(BusyDialogTick, DrawsFramesInTurnAndWrapsAfterTheEighth) {
  view::AppState state;
  state.BusyWorkers = 1;  // a worker runs all along
  QWidget owner;
  shell::BusyDialog busy(&owner, state);
  busy.show();
  EXPECT_EQ(busy.ShownFrame(), -1);
  std::vector<int> shown;
  for (int i = 0; i < 10; ++i) {
    busy.Tick();
    shown.push_back(busy.ShownFrame());
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
  EXPECT_TRUE(busy.isVisible());
  QImage painted = busy.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(painted,
            shell::BusyDialog::Frames()[1].toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(BusyDialogTick, TheTickAfterTheLastWorkerEndedRestartsTheFramesAndCloses) {
  view::AppState state;
  state.BusyWorkers = 1;
  QWidget owner;
  shell::BusyDialog busy(&owner, state);
  busy.show();
  busy.Tick();
  busy.Tick();
  ASSERT_EQ(busy.NextFrame(), 2);
  EXPECT_TRUE(busy.isVisible());
  --state.BusyWorkers;
  busy.Tick();  // draws frame 2, then notices no worker is left
  EXPECT_EQ(busy.ShownFrame(), 2);
  EXPECT_FALSE(busy.isVisible());
  EXPECT_EQ(busy.NextFrame(), 0);
}

TEST(BusyDialogTick, AWorkerThatFinishedBeforeTheDialogOpenedIsNoticedOnTheFirstTick) {
  view::AppState state;  // no busy worker left
  QWidget owner;
  shell::BusyDialog busy(&owner, state);
  busy.show();
  busy.Tick();
  EXPECT_FALSE(busy.isVisible());
}

class BusyKeyTest : public ::testing::TestWithParam<std::pair<Qt::Key, int>> {};

TEST_P(BusyKeyTest, KeyClosesTheIndicatorAndTheNextOneWaitsForItsOwnWorker) {
  view::AppState state;
  state.BusyWorkers = 1;
  QWidget owner;
  {
    shell::BusyDialog busy(&owner, state);
    busy.show();
    QKeyEvent press(QEvent::KeyPress, GetParam().first, Qt::NoModifier);
    QApplication::sendEvent(&busy, &press);
    EXPECT_FALSE(busy.isVisible());
    EXPECT_EQ(busy.result(), GetParam().second);
  }
  // A second command starts its worker while the first still runs; then the first ends. The
  // second indicator must stay up until the second worker is done too.
  ++state.BusyWorkers;
  --state.BusyWorkers;
  ASSERT_EQ(state.BusyWorkers, 1);
  shell::BusyDialog next(&owner, state);
  next.show();
  next.Tick();
  EXPECT_TRUE(next.isVisible());
  --state.BusyWorkers;
  next.Tick();
  EXPECT_FALSE(next.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, BusyKeyTest,
                         ::testing::Values(std::make_pair(Qt::Key_Return, 1),
                                           std::make_pair(Qt::Key_Enter, 1),
                                           std::make_pair(Qt::Key_Escape, 2)));

TEST(BusyDialogKeys, OtherKeysDoNotCloseIt) {
  view::AppState state;
  QWidget owner;
  shell::BusyDialog busy(&owner, state);
  busy.show();
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_A, Qt::Key_Tab}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&busy, &press);
  }
  EXPECT_TRUE(busy.isVisible());
}

// MSG_BUSY posted to the window opens the indicator modally over it; a real worker thread that
// ends closes it; the window gets its input back.
TEST_F(ShellTest, MsgBusyOpensTheIndicatorUntilARealWorkerIsDone) {
  shell::MainWindow& w = Window();
  w.show();
  QApplication::processEvents();
  view::AppState& state = State();

  std::atomic<bool> workerFinished{false};
  std::atomic<bool> seen{false};
  QPoint seenAt;
  bool windowBlocked = false;
  int framesBeforeDone = -1;
  QTimer watch;  // looks at the indicator from inside its modal loop
  WhenModalAppears([&](QWidget* modal) {
    QPointer<shell::BusyDialog> busy = dynamic_cast<shell::BusyDialog*>(modal);
    seen = busy != nullptr;
    seenAt = modal->pos();
    windowBlocked = modal->isModal() && modal->parentWidget() == &w;
    QObject::connect(&watch, &QTimer::timeout, [&, busy] {
      if (busy && !workerFinished) framesBeforeDone = busy->ShownFrame();
    });
    watch.start(20);
  });
  std::thread worker;
  QTimer::singleShot(0, [&] {
    // As a command handler does: count the worker, post MSG_BUSY, then start it.
    ++state.BusyWorkers;
    w.Canvas()->PostMessage(MSG_BUSY);
    worker = std::thread([&] {
      // The work outlasts a few ticks of the indicator, however late the UI thread opens it.
      for (int i = 0; i < 500 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      workerFinished = true;
      --state.BusyWorkers;
    });
  });
  // Returns once the indicator has come and gone.
  const bool cameAndWent =
      ProcessUntil([&] { return seen && QApplication::activeModalWidget() == nullptr; }, 10000);
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(cameAndWent);
  ASSERT_TRUE(workerFinished);
  EXPECT_EQ(seenAt, shell::BusyDialogPosition(w.frameGeometry(), QSize(42, 42)));
  EXPECT_TRUE(windowBlocked);
  EXPECT_GE(framesBeforeDone, 0) << "at least one frame was drawn while the worker ran";
  EXPECT_TRUE(state.WorkerDone());
}
