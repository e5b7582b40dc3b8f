// Commands reaching the work of the other folders through the real window.
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <mutex>

#include "account/account_settings_dialog.h"
#include "editing/levels_dialog.h"
#include "files/image_files.h"
#include "resources/command_ids.h"
#include "shell/busy_dialog.h"
#include "shell/shell_fixture.h"
#include "view/adv_tracker.h"

namespace {

// The pixel is copied out while PageLock is held, since a worker may replace the page. OpenCV's at
// takes the row first, hence y before x, and the three values are in blue, green, red order.
cv::Vec3b PixelAt(view::AppState& state, int x, int y) {
  std::lock_guard<std::mutex> guard(state.PageLock);
  cv::Mat image = state.PageImage.Image();
  return image.at<cv::Vec3b>(y, x);
}

}  // namespace

TEST_F(ShellTest, ThresholdButtonsMoveTheThresholdEvenWithoutAPage) {
  shell::MainWindow& w = Window();
  view::AppState& state = State();
  w.Dispatch(cmd::ThresholdDown);
  // No page is open, so only the setting changes. The two steps up that follow take it from 117 to
  // 123, which is 3 a step.
  EXPECT_EQ(state.BlackWhiteThreshold, 117);
  w.Dispatch(cmd::ThresholdUp);
  w.Dispatch(cmd::ThresholdUp);
  EXPECT_EQ(state.BlackWhiteThreshold, 123);
}

TEST_F(ShellTest, CanvasMenuToneCommandsMoveTheLevels) {
  shell::MainWindow& w = Window();
  view::AppState& state = State();
  w.Dispatch(cmd::Blacken);  // 变黑
  EXPECT_EQ(state.LevelLow, 3);
  w.Dispatch(cmd::Whiten);  // 变白
  EXPECT_EQ(state.LevelHigh, 252);
}

TEST_F(ShellTest, RegionBlackWhiteMakesARegionTrackerAndOkEndsIt) {
  shell::MainWindow& w = Window();
  view::AppState& state = State();
  w.Dispatch(cmd::RegionBlackWhite);
  ASSERT_TRUE(state.ActiveTracker);
  EXPECT_TRUE(state.ActiveTracker->RegionMode());
  w.Canvas();
  // The message travels as a Qt event whose type is the message number. postEvent takes ownership
  // of the event, so it has to be created with new. It is handled only when the event loop runs,
  // hence the wait.
  QCoreApplication::postEvent(&w, new QEvent(QEvent::Type(1526)));  // MSG_TRACKER_OK
  ASSERT_TRUE(ProcessUntil([&] { return !state.ActiveTracker; }));
}

TEST_F(ShellTest, ConfirmFromTheCanvasMenuRunsTheTrackerEdit) {
  shell::MainWindow& w = Window();
  view::AppState& state = State();
  int applied = 0;
  // Replaces the edit with a counter, so the test sees the command reach this hook without needing
  // a page or a tracker.
  state.ApplyTrackerEdit = [&](view::AppState&) { ++applied; };
  w.Dispatch(cmd::ApplyTracker);
  EXPECT_EQ(applied, 1);
}

TEST_F(ShellTest, ZoomWithoutAPageIsRefusedWithAMessage) {
  MessageRecorder messages;
  Window().Dispatch(cmd::ZoomIn);
  Window().Dispatch(cmd::ZoomOut);
  // One message for each of the two commands: the second refusal is not swallowed after the first.
  EXPECT_EQ(messages.Texts().size(), 2u);
}

TEST_F(ShellTest, LevelsNeedsAPageAndThenOpensItsDialog) {
  shell::MainWindow& w = Window();
  w.show();
  bool opened = false;
  w.Dispatch(cmd::Levels);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no page: no dialog";

  OpenTwoTonePage(State(), folder_);
  // Has to be set up before Dispatch, which does not return until the dialog is closed. The
  // handler rejects whatever dialog appears, so a wrong one fails the check below instead of
  // blocking the test.
  WhenModalAppears([&](QWidget* modal) {
    opened = dynamic_cast<editing::LevelsDialog*>(modal) != nullptr;
    static_cast<QDialog*>(modal)->reject();
  });
  w.Dispatch(cmd::Levels);
  EXPECT_TRUE(opened);
}

TEST_F(ShellTest, AccountCommandsOpenSettingsAndClearTheAccount) {
  shell::MainWindow& w = Window();
  w.show();
  bool settings = false;
  WhenModalAppears([&](QWidget* modal) {
    settings = dynamic_cast<account::AccountSettingsDialog*>(modal) != nullptr;
    static_cast<QDialog*>(modal)->reject();
  });
  w.Dispatch(cmd::Login);
  EXPECT_TRUE(settings);

  // Created only after the login part, so it records nothing but the message of the logout.
  MessageRecorder messages;
  w.Dispatch(cmd::Logout);
  EXPECT_FALSE(QFile::exists(folder_.filePath("kevper.ini")));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"账号已经清除"});
}

TEST_F(ShellTest, BlackAndWhiteRunsBehindTheBusyIndicatorAndUpdatesThePage) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  OpenTwoTonePage(state, folder_);
  bool busySeen = false;
  // Only notes the indicator and leaves it open; it has to close by itself when the work is done.
  WhenModalAppears([&](QWidget* modal) { busySeen = dynamic_cast<shell::BusyDialog*>(modal); });
  w.Dispatch(cmd::BlackWhite);  // posts MSG_BUSY and starts the worker
  // Both conditions are needed: before the indicator appears there is no modal widget either, so
  // its absence alone would end the wait too early.
  ASSERT_TRUE(ProcessUntil([&] { return busySeen && !QApplication::activeModalWidget(); }));
  // The left part of the test page is dark and the right part light, so column 10 turns black and
  // column 150 white.
  EXPECT_EQ(PixelAt(state, 10, 10), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(PixelAt(state, 150, 10), cv::Vec3b(255, 255, 255));
  EXPECT_TRUE(state.WorkerDone());
}

TEST_F(ShellTest, UndoAndRedoStepThroughTheHistory) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  OpenTwoTonePage(state, folder_);
  w.Dispatch(cmd::BlackWhite);
  // Undo has to wait until the worker has written its result and the indicator is gone; otherwise
  // there might be no step to take back.
  ASSERT_TRUE(ProcessUntil([&] {
    return PixelAt(state, 150, 10) == cv::Vec3b(255, 255, 255) &&
           !QApplication::activeModalWidget();
  }));
  w.Dispatch(cmd::Undo);
  // 230 is the light grey of the page before the conversion, so Undo restores the real pixels and
  // not just a white page.
  EXPECT_EQ(PixelAt(state, 150, 10), cv::Vec3b(230, 230, 230));
  w.Dispatch(cmd::Redo);
  EXPECT_EQ(PixelAt(state, 150, 10), cv::Vec3b(255, 255, 255));
}

TEST_F(ShellTest, OpenCommandLoadsTheFileChosenInTheOpenDialog) {
  shell::MainWindow& w = Window();
  w.show();
  QImage picture(90, 60, QImage::Format_RGB32);
  picture.fill(Qt::green);
  const QString path = folder_.filePath("chosen.png");
  ASSERT_TRUE(picture.save(path));
  bool openMode = false;
  WhenModalAppears([&](QWidget* modal) {
    auto* dialog = dynamic_cast<QFileDialog*>(modal);
    // A failure here leaves only the lambda, not the test.
    ASSERT_NE(dialog, nullptr);
    openMode = dialog->acceptMode() == QFileDialog::AcceptOpen;
    dialog->setDirectory(folder_.path());
    dialog->selectFile(path);
    // QFileDialog declares accept as protected, while it is public in QDialog. The call is
    // virtual, so the file dialog's own version still runs and takes over the selected file.
    static_cast<QDialog*>(dialog)->accept();
  });
  w.Dispatch(cmd::Open);
  EXPECT_TRUE(openMode);
  EXPECT_EQ(State().CurrentFilePath, path.toStdString());
  EXPECT_EQ(State().PageImage.Width(), 90);
}

TEST_F(ShellTest, SaveCommandNeedsAPageAndThenAsksForAName) {
  shell::MainWindow& w = Window();
  w.show();
  w.Dispatch(cmd::Save);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no page: no dialog";
  OpenTwoTonePage(State(), folder_);
  bool saveMode = false;
  WhenModalAppears([&](QWidget* modal) {
    auto* dialog = dynamic_cast<QFileDialog*>(modal);
    // dialog is null for any other kind of window; saveMode then stays false, and the window is
    // still closed through modal.
    saveMode = dialog && dialog->acceptMode() == QFileDialog::AcceptSave;
    static_cast<QDialog*>(modal)->reject();
  });
  w.Dispatch(cmd::Save);
  EXPECT_TRUE(saveMode);
}
