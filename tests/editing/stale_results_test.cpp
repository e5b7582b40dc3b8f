// Worker results and later changes of the page: a result computed from a page that has been
// replaced since its command (another page opened, undo, the levels dialog) is dropped; page
// work runs in command order; undo and a worker's publish never leave the page and the history
// disagreeing. A gate worker started first holds the queue, so commands pile up behind it the
// way quick clicks do while a slow worker runs.
#include <atomic>
#include <chrono>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "editing/black_white.h"
#include "editing/levels.h"
#include "editing/levels_dialog.h"
#include "editing/page_publish.h"
#include "page_fixture.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"

namespace {

class StaleResultTest : public PageTest {
 protected:
  ~StaleResultTest() override { Release(); }

  // Holds every worker started after it until Release().
  void HoldQueue() {
    editing::StartQuietWorker(state, [this] {
      while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  void Release() { released_ = true; }

  cv::Mat Page(int grey) { return cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(grey)); }
  int ShownGrey() { return Shown().at<cv::Vec3b>(0, 0)[0]; }
  int CurrentStepGrey() { return state.History->CurrentStep().at<cv::Vec3b>(0, 0)[0]; }

  std::atomic<bool> released_{false};
};

TEST_F(StaleResultTest, QueuedBlackenIsDroppedWhenAnotherPageIsOpened) {
  OpenPage(Page(100), "a.png");
  HoldQueue();
  editing::Blacken(state);
  editing::Blacken(state);
  editing::ConvertToBlackWhite(state);
  OpenPage(Page(200), "b.png");  // B opened while A's results wait
  Release();
  editing::WaitForWorkers();
  EXPECT_EQ(ShownGrey(), 200);
  EXPECT_EQ(Steps(), 1) << "none of A's steps reached B's history";
  EXPECT_EQ(state.History->CurrentStepPath(), "b.png");
  EXPECT_TRUE(state.WorkerDone());
}

TEST_F(StaleResultTest, UndoDropsResultsQueuedBeforeIt) {
  OpenPage(Page(100));
  editing::Blacken(state);  // step 2: (100 - 3) * 255 / 252
  editing::WaitForWorkers();
  ASSERT_EQ(Steps(), 2);
  HoldQueue();
  editing::Blacken(state);
  editing::UndoEdit(state);  // back to the opened page while the blacken waits
  Release();
  editing::WaitForWorkers();
  EXPECT_EQ(ShownGrey(), 100);
  EXPECT_EQ(Steps(), 2) << "the later step did not arrive behind the undo";
  EXPECT_EQ(state.History->Cursor(), 0);
  EXPECT_EQ(CurrentStepGrey(), 100);
}

TEST_F(StaleResultTest, ConfirmedLevelsPreviewStaysOverAQueuedBlacken) {
  OpenPage(Page(100));
  HoldQueue();
  editing::Blacken(state);  // LevelLow 3, queued
  editing::LevelsDialog dialog(nullptr, state);
  state.LevelLow = 50;  // what the slider would set
  state.LevelHigh = 150;
  ASSERT_EQ(editing::PreviewLevels(state), 1);
  dialog.done(editing::LevelsDialog::kIdOk);
  Release();
  editing::WaitForWorkers();
  EXPECT_EQ(ShownGrey(), 128);  // (100 - 50) * 255 / 100 = 127.5, halves to even
  EXPECT_EQ(CurrentStepGrey(), 128);
}

TEST_F(StaleResultTest, LevelsCancelDropsAQueuedBlackenToo) {
  OpenPage(Page(100));
  editing::LevelsDialog dialog(nullptr, state);
  HoldQueue();
  editing::Blacken(state);
  dialog.reject();  // the page goes back to what it was when the dialog opened
  Release();
  editing::WaitForWorkers();
  EXPECT_EQ(ShownGrey(), 100);
}

// Two region conversions given one after the other both land, even when the second is given
// before the first has run (the busy indicator closed early with Escape allows it).
TEST_F(StaleResultTest, TwoQueuedRegionConversionsKeepBothRegions) {
  OpenPage(cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(90)));
  for (int round = 0; round < 20; ++round) {
    {
      std::lock_guard<std::mutex> hold(state.PageLock);
      state.PageImage.Image() = cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(90));
    }
    editing::StartRegionBlackWhite(state);
    state.ActiveTracker->SetBox(view::ViewRect{103 + 10, 55 + 10, 103 + 40, 55 + 20});
    ASSERT_EQ(editing::ConvertToBlackWhite(state), 1);
    state.ActiveTracker->SetBox(view::ViewRect{103 + 100, 55 + 50, 103 + 120, 55 + 60});
    ASSERT_EQ(editing::ConvertToBlackWhite(state), 1);
    editing::WaitForWorkers();
    cv::Mat grey;
    cv::extractChannel(Shown(), grey, 0);
    ASSERT_EQ(cv::countNonZero(grey == 0), 30 * 10 + 20 * 10) << "round " << round;
    EndTrackerCancel(state);
  }
  EXPECT_TRUE(state.WorkerDone());
}

// Undo on the UI thread while a worker publishes a step: afterwards the page shown is the
// history's current step, whichever came first.
TEST_F(StaleResultTest, UndoAndAPublishNeverLeaveThePageAndTheHistoryApart) {
  for (int round = 0; round < 200; ++round) {
    OpenPage(Page(10));
    const editing::PageInputs inputs = editing::ReadPageInputs(state);
    editing::PublishPage(state, Page(20), true, "", inputs.epoch);  // a step to undo to the first
    std::atomic<bool> go{false};
    std::thread worker([&] {
      while (!go) {
      }
      editing::PublishPage(state, Page(30), true, "", inputs.epoch);
    });
    go = true;
    editing::UndoEdit(state);
    worker.join();
    ASSERT_EQ(ShownGrey(), CurrentStepGrey()) << "round " << round;
  }
}

}  // namespace
