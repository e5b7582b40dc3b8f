// 文档增强 in the editor: one step at one bit per pixel, undo back to the photograph, the region
// rule of 黑白化, and 渐弱/渐强 moving its cut only while its page is shown.
#include "editing/enhance_commands.h"

#include <opencv2/imgproc.hpp>

#include "editing/black_white.h"
#include "editing/compact_step.h"
#include "page_fixture.h"
#include "resources/window_messages.h"
#include "support/shaded_page.h"
#include "view/adv_tracker.h"
#include "view/view.h"

namespace {

// Drives the enhancement and threshold commands on a whole AppState that shows a generated shaded
// photograph. SetUp opens the photograph, which records the first step, and keeps a copy to
// compare with. Run starts a command and waits for its worker, because the pixels, step count and
// threshold can be checked only once the worker has finished.
class EnhanceCommandTest : public PageTest {
 protected:
  void SetUp() override {
    photo = MakeShadedPage(240, 160, 0.35).photograph;
    OpenPage(photo);
  }

  void Run(int (*command)(view::AppState&)) {
    command(state);
    editing::WaitForWorkers();
  }

  // One channel is enough because a black-and-white page has equal channels. A larger count means
  // a darker result, so tests can compare cuts without knowing their values.
  int ShownBlack() {
    cv::Mat grey;
    cv::extractChannel(Shown(), grey, 0);
    return cv::countNonZero(grey == 0);
  }

  cv::Mat photo;
};

TEST_F(EnhanceCommandTest, WithoutAPageNothingStarts) {
  view::AppState empty;
  EXPECT_EQ(editing::EnhanceDocumentCommand(empty), 0);
  EXPECT_TRUE(empty.WorkerDone());
}

TEST_F(EnhanceCommandTest, WholePageIsOneStepAtOneBitAndUndoGivesThePhotographBack) {
  // Called directly rather than through Run, so the return value and the busy message are checked
  // before the wait.
  ASSERT_EQ(editing::EnhanceDocumentCommand(state), 1);
  EXPECT_EQ(host.PostedMessages(), (std::vector<int>{MSG_BUSY}));
  editing::WaitForWorkers();
  EXPECT_TRUE(state.WorkerDone());
  EXPECT_EQ(Steps(), 2);
  const cv::Mat shown = Shown();
  ASSERT_EQ(shown.type(), CV_8UC3);
  EXPECT_EQ(editing::CompactImage(shown).form, editing::CompactStep::Form::Bits);
  EXPECT_GT(ShownBlack(), 0);
  EXPECT_FALSE(state.FaxRendered);
  editing::UndoEdit(state);
  editing::WaitForWorkers();
  EXPECT_EQ(cv::norm(Shown(), photo, cv::NORM_INF), 0);
}

TEST_F(EnhanceCommandTest, RegionModeChangesOnlyTheRegionAndRecordsNothing) {
  editing::StartRegionBlackWhite(state);
  // The box is in view coordinates. The fitted page starts at 103, 55, so this covers page columns
  // 20 to 119 and rows 30 to 89, the same as `area` below.
  state.ActiveTracker->SetBox(view::ViewRect{103 + 20, 55 + 30, 103 + 120, 55 + 90});
  Run(editing::EnhanceDocumentCommand);
  const cv::Rect area(20, 30, 100, 60);
  const cv::Mat shown = Shown();
  cv::Mat outside = cv::Mat::ones(shown.size(), CV_8UC1);
  outside(area).setTo(0);
  cv::Mat differs;
  cv::cvtColor(cv::abs(shown - photo) + cv::abs(photo - shown), differs, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(cv::countNonZero(differs & outside), 0);
  // Only the region is packed: the rest of the page still holds photograph tones, which do not fit
  // one bit per pixel.
  EXPECT_EQ(editing::CompactImage(shown(area).clone()).form, editing::CompactStep::Form::Bits);
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(cv::norm(state.PageImage.Source(), photo, cv::NORM_INF), 0);
}

TEST_F(EnhanceCommandTest, StepsRightAfterItMoveItsCutAndElsewhereTheThreshold) {
  Run(editing::EnhanceDocumentCommand);
  const int plain = ShownBlack();
  Run(editing::ThresholdUp);  // 渐强: darker
  const int darker = ShownBlack();
  EXPECT_GT(darker, plain);
  Run(editing::ThresholdDown);  // 渐弱 twice: lighter than the first result
  Run(editing::ThresholdDown);
  EXPECT_LT(ShownBlack(), plain);
  EXPECT_EQ(state.BlackWhiteThreshold, 120);  // the global threshold did not move
  // The opened page, the enhancement and three cut moves make five steps, so four undos below
  // reach the photograph.
  EXPECT_EQ(Steps(), 5);

  // Another page shown (undo back to the photograph): the steps mean what they always did.
  for (int i = 0; i < 4; ++i) editing::UndoEdit(state);
  editing::WaitForWorkers();
  Run(editing::ThresholdUp);
  // One step up from 120 adds 3.
  EXPECT_EQ(state.BlackWhiteThreshold, 123);
  cv::Mat global;
  ASSERT_TRUE(editing::BlackWhite(photo, 123, global));
  EXPECT_EQ(cv::norm(Shown(), global, cv::NORM_INF), 0);
}

TEST_F(EnhanceCommandTest, AFreshCommandStartsAtTheMiddleCutAgain) {
  Run(editing::EnhanceDocumentCommand);
  const int plain = ShownBlack();
  Run(editing::ThresholdUp);
  Run(editing::ThresholdUp);
  Run(editing::EnhanceDocumentCommand);
  // An equal count shows that neither the raised cut nor its darker pixels carry over.
  EXPECT_EQ(ShownBlack(), plain);
}

}  // namespace
