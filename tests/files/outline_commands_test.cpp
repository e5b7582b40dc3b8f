// "轮廓识别" on the process's page: the straightened sheet becomes the page with one history
// step, undo returns to the photograph; nothing found leaves everything as it was; a result
// for a page replaced meanwhile is dropped.
#include "files/outline_commands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <condition_variable>
#include <opencv2/imgproc.hpp>

#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "file_fixtures.h"
#include "resources/window_messages.h"

namespace {

cv::Mat PhotoOfSheet() {
  cv::Mat photo(900, 1200, CV_8UC3, cv::Scalar(60, 70, 80));
  const cv::RotatedRect placed(cv::Point2f(600, 450), cv::Size2f(560, 760), -14);
  cv::Point2f p[4];
  placed.points(p);
  const std::vector<cv::Point> corners(p, p + 4);
  cv::fillConvexPoly(photo, corners, cv::Scalar(240, 240, 240), cv::LINE_AA);
  return photo;
}

class OutlineCommandTest : public FilesTest {
 protected:
  void Open(const cv::Mat& photo) { OpenPhoto(photo); }
  // Until the worker has ended and the UI thread has run what it queued.
  void Settle() {
    editing::WaitForWorkers();
    QCoreApplication::processEvents();
  }
};

}  // namespace

TEST_F(OutlineCommandTest, WithoutPageNothingStarts) {
  EXPECT_EQ(files::StartOutlineDetection(state), 0);
  Settle();
  EXPECT_TRUE(host.PostedMessages().empty());
}

TEST_F(OutlineCommandTest, SheetBecomesThePageAndUndoReturnsToThePhoto) {
  const cv::Mat photo = PhotoOfSheet();
  Open(photo);
  state.FaxRendered = true;
  EXPECT_EQ(files::StartOutlineDetection(state), 1);
  EXPECT_FALSE(state.FaxRendered);
  Settle();
  EXPECT_EQ(host.PostedMessages(), std::vector<int>{MSG_BUSY});
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_TRUE(state.WorkerDone());

  const cv::Mat sheet = Shown();
  EXPECT_NEAR(sheet.cols, 560, 12);
  EXPECT_NEAR(sheet.rows, 760, 12);
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    EXPECT_EQ(cv::norm(state.PageImage.Source(), sheet, cv::NORM_INF), 0);
    EXPECT_EQ(state.CurrentFilePath, Path("photo.jpg"));
  }
  ASSERT_EQ(state.History->Count(), 2);
  EXPECT_EQ(cv::norm(state.History->CurrentStep(), sheet, cv::NORM_INF), 0);
  // Fitted: a sheet taller than the A4 box is shown 793 pixels wide.
  EXPECT_EQ(state.PagePlacement.width, sheet.cols <= 793 && sheet.rows <= 1123 ? sheet.cols : 793);
  EXPECT_EQ(state.PageImage.CurrentView.Width(), state.PagePlacement.width);

  editing::UndoEdit(state);
  EXPECT_EQ(cv::norm(Shown(), photo, cv::NORM_INF), 0);
}

TEST_F(OutlineCommandTest, NothingFoundLeavesThePageAndSaysNothing) {
  const cv::Mat blank(600, 400, CV_8UC3, cv::Scalar::all(255));
  Open(blank);
  host.Clear();
  EXPECT_EQ(files::StartOutlineDetection(state), 1);
  Settle();
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(cv::norm(Shown(), blank, cv::NORM_INF), 0);
  EXPECT_EQ(state.History->Count(), 1);
  EXPECT_TRUE(state.WorkerDone());
  EXPECT_FALSE(host.Invalidations().empty());  // the page area is redrawn
}

// The user opens another page while the detection waits its turn: the sheet found on the old
// photograph is dropped, the new page stays.
TEST_F(OutlineCommandTest, ResultForAReplacedPageIsDropped) {
  Open(PhotoOfSheet());
  std::mutex lock;
  std::condition_variable changed;
  bool release = false;
  editing::StartQuietWorker(state, [&] {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return release; });
  });
  ASSERT_EQ(files::StartOutlineDetection(state), 1);
  const cv::Mat other(300, 200, CV_8UC3, cv::Scalar(1, 2, 3));
  editing::ReplacePage(state, other, true, "");
  {
    std::lock_guard<std::mutex> hold(lock);
    release = true;
  }
  changed.notify_all();
  Settle();
  EXPECT_EQ(cv::norm(Shown(), other, cv::NORM_INF), 0);
  EXPECT_EQ(state.History->Count(), 2);  // the photograph and the replacement only
}
