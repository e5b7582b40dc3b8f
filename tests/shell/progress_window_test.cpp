// Long work behind the progress window: it runs on a worker, the window shows its steps, and
// 取消 or Esc stops it; quick work shows no window; a failure reaches the caller.
#include "shell/progress_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "shell/shell_fixture.h"

namespace {

// topLevelWidgets() lists hidden windows too, so a progress dialog counts only once it is visible.
QProgressDialog* ShownProgressWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<QProgressDialog*>(widget);
    if (window && window->isVisible()) return window;
  }
  return nullptr;
}

// Work of up to `steps` steps of 10 ms that stops when asked; records where it stopped.
struct SteppedWork {
  // At 10 ms a step, the default takes at least 5 seconds, long enough for the window to show and
  // be cancelled.
  int steps = 500;
  // Stays -1 until the work returns; a full run leaves the number of steps.
  std::atomic<int> stoppedAt{-1};
  // Not atomic, as the worker writes it; read it only after RunWithProgressWindow has returned.
  std::thread::id thread;

  void operator()(const view::CanvasHost::Progress& progress) {
    thread = std::this_thread::get_id();
    for (int i = 1; i <= steps; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!progress(i, steps)) {
        stoppedAt = i;
        return;
      }
    }
    stoppedAt = steps;
  }
};

}  // namespace

TEST(ProgressWindowTest, QuickWorkRunsOnAWorkerWithoutAWindow) {
  QWidget owner;
  SteppedWork work;
  work.steps = 2;
  bool windowSeen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout,
                   [&] { windowSeen |= ShownProgressWindow() != nullptr; });
  watch.start(5);
  // std::ref, because the atomic member makes the work uncopyable and the test reads its results
  // afterwards.
  shell::RunWithProgressWindow(&owner, "quick", std::ref(work));
  EXPECT_EQ(work.stoppedAt, 2);
  EXPECT_NE(work.thread, std::this_thread::get_id());
  EXPECT_FALSE(windowSeen);
}

TEST(ProgressWindowTest, LongWorkShowsItsStepsAndStopsOnCancelOrEscape) {
  struct Case {
    const char* name;
    bool escape;
  };
  for (const Case& c : {Case{"取消 clicked", false}, Case{"Esc pressed", true}}) {
    SCOPED_TRACE(c.name);
    QWidget owner;
    owner.show();
    SteppedWork work;
    int maximumSeen = 0, valueSeen = 0;
    bool modal = false;
    QTimer watch;
    // Runs on the test's own thread from inside RunWithProgressWindow, which has to keep handling
    // events while the worker is busy.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QProgressDialog* window = ShownProgressWindow();
      if (!window || window->value() < 5) return;  // let a few steps show first
      maximumSeen = window->maximum();
      valueSeen = window->value();
      modal = window->isModal() || window->windowModality() != Qt::NonModal;
      // Stopped before the key or click, so a later tick can't cancel a second time.
      watch.stop();
      if (c.escape) {
        QTest::keyClick(window, Qt::Key_Escape);
      } else {
        QPushButton* cancel = window->findChild<QPushButton*>();
        // A failure here leaves only the lambda; the work then runs to step 500 and the checks
        // below fail as well.
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
        cancel->click();
      }
    });
    watch.start(20);
    shell::RunWithProgressWindow(&owner, "long", std::ref(work));
    EXPECT_EQ(maximumSeen, 500);
    EXPECT_GE(valueSeen, 5);
    EXPECT_TRUE(modal);
    EXPECT_GT(work.stoppedAt, 0);
    EXPECT_LT(work.stoppedAt, 500) << "the work stopped when asked, not at its end";
    EXPECT_EQ(ShownProgressWindow(), nullptr) << "the window is gone once the work stopped";
  }
}

// Exceptions don't cross threads by themselves: the one thrown on the worker has to be carried
// over and thrown again here with its type kept.
TEST(ProgressWindowTest, AFailureOfTheWorkReachesTheCaller) {
  QWidget owner;
  EXPECT_THROW(shell::RunWithProgressWindow(
                   &owner, "failing",
                   [](const view::CanvasHost::Progress&) { throw std::runtime_error("broken"); }),
               std::runtime_error);
}
