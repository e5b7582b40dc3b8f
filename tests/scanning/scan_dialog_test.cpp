// The scan dialog against SANE's test backend (a virtual scanner, private configuration).
#include "scanning/scan_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "scanning/sane_library.h"
#include "support/message_recorder.h"
#include "support/sane_test_config.h"

namespace {

using scanning::Mode;
using scanning::Source;

// Runs the event loop in short turns, since the dialog's signals arrive while events are
// processed. The condition is asked once more at the end, so one that came true in the last turn
// still counts; false means the time ran out.
bool ProcessUntil(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class ScanDialogTest : public ::testing::Test {
 protected:
  // A dialog whose pages go to pages_, its choices in the test's folder; waits for its list.
  std::unique_ptr<scanning::ScanDialog> Open() {
    // The page callback holds this fixture, so a dialog must not outlive the test that opened it.
    auto dialog = std::make_unique<scanning::ScanDialog>(
        nullptr, [this](scanning::ScannedPage page) { pages_.push_back(std::move(page)); },
        dir_.filePath("scanner.ini").toStdString());
    // The spy is attached only after the dialog is built, so the dialog must announce its list
    // later, from the event loop. A signal sent by the constructor would be missed and the wait
    // would run its full minute.
    QSignalSpy shown(dialog.get(), &scanning::ScanDialog::devicesShown);
    EXPECT_TRUE(ProcessUntil([&] { return shown.count() > 0; }));
    return dialog;
  }

  // Finds the entry by its data and not its text, so translated labels do not matter. A failed
  // assertion leaves only this helper: the test goes on with the old choice.
  static void Choose(QComboBox* box, int data) {
    const int index = box->findData(data);
    ASSERT_GE(index, 0) << data;
    box->setCurrentIndex(index);
  }

  QTemporaryDir dir_;
  test_support::SaneTestConfig config_;
  std::vector<scanning::ScannedPage> pages_;
  MessageRecorder messages_;
};

TEST_F(ScanDialogTest, FeederScanAddsEverySheetAndIsRemembered) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  auto dialog = Open();
  EXPECT_EQ(dialog->Devices()->count(), 2);
  EXPECT_EQ(dialog->Sources()->count(), 2);                      // flatbed, feeder
  EXPECT_EQ(dialog->Modes()->count(), 3);                        // colour, grey, black and white
  EXPECT_EQ(dialog->Resolutions()->currentData().toInt(), 200);  // the default
  Choose(dialog->Sources(), static_cast<int>(Source::Feeder));
  Choose(dialog->Modes(), static_cast<int>(Mode::Lineart));
  Choose(dialog->Resolutions(), 75);
  // Attached before the click so that no signal is lost. The first argument is the number of
  // pages, the second whether the scan ran to its end.
  QSignalSpy finished(dialog.get(), &scanning::ScanDialog::scanFinished);
  dialog->ScanButton()->click();
  // No events have been processed since the click, so the click itself must have switched the
  // buttons.
  EXPECT_TRUE(dialog->CancelButton()->isEnabled());
  EXPECT_FALSE(dialog->ScanButton()->isEnabled());
  ASSERT_TRUE(ProcessUntil([&] { return finished.count() > 0; }));
  EXPECT_EQ(finished.at(0).at(0).toInt(), 10);
  ASSERT_EQ(pages_.size(), 10u);
  for (const scanning::ScannedPage& page : pages_) EXPECT_EQ(page.dpiX, 75);
  EXPECT_EQ(dialog->Progress()->value(), 100);
  EXPECT_EQ(dialog->Status()->text(), QStringLiteral("已扫描 10 页，已加入文档。"));
  EXPECT_TRUE(messages_.Texts().empty());
  // The first dialog is gone before the next opens, so the choices can only come back through
  // scanner.ini in the test's folder.
  dialog.reset();

  // A new dialog shows the choices of the last scan.
  auto again = Open();
  EXPECT_EQ(again->Sources()->currentData().toInt(), static_cast<int>(Source::Feeder));
  EXPECT_EQ(again->Modes()->currentData().toInt(), static_cast<int>(Mode::Lineart));
  EXPECT_EQ(again->Resolutions()->currentData().toInt(), 75);
}

// 取消 in the middle: the pages scanned before stay, no box, the dialog is ready again.
TEST_F(ScanDialogTest, CancelKeepsThePagesBefore) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  auto dialog = Open();
  Choose(dialog->Sources(), static_cast<int>(Source::Feeder));
  Choose(dialog->Modes(), static_cast<int>(Mode::Colour));
  Choose(dialog->Resolutions(), 300);
  QSignalSpy finished(dialog.get(), &scanning::ScanDialog::scanFinished);
  dialog->ScanButton()->click();
  // Also stops when the scan ends without a page, so a failed scan shows up at once and not after
  // a minute.
  ASSERT_TRUE(ProcessUntil([&] { return !pages_.empty() || finished.count() > 0; }));
  dialog->CancelButton()->click();
  ASSERT_TRUE(ProcessUntil([&] { return finished.count() > 0; }));
  EXPECT_FALSE(finished.at(0).at(1).toBool());
  EXPECT_GE(pages_.size(), 1u);
  // The number of pages depends on when the cancel lands, so only its limits are fixed: at least
  // the one already seen and fewer than the feeder's 10. At 300 dpi a sheet has 16 times the
  // pixels it has at 75, which leaves more time before the last one. The count reported must still
  // match the pages delivered.
  EXPECT_LT(pages_.size(), 10u);
  EXPECT_EQ(finished.at(0).at(0).toInt(), static_cast<int>(pages_.size()));
  EXPECT_TRUE(dialog->Status()->text().startsWith(QStringLiteral("扫描已取消")))
      << dialog->Status()->text().toStdString();
  EXPECT_TRUE(messages_.Texts().empty());
  EXPECT_TRUE(dialog->ScanButton()->isEnabled());
}

TEST_F(ScanDialogTest, AJamIsToldInABox) {
  // The inner quotes are part of the option's value.
  test_support::SaneTestConfig jammed(
      test_support::SaneOptions{{"read-status-code", "\"SANE_STATUS_JAMMED\""}});
  USE_SANE_CONFIG_OR_SKIP(jammed);
  auto dialog = Open();
  QSignalSpy finished(dialog.get(), &scanning::ScanDialog::scanFinished);
  dialog->ScanButton()->click();
  ASSERT_TRUE(ProcessUntil([&] { return finished.count() > 0; }));
  EXPECT_TRUE(pages_.empty());
  // Compares the whole list, so a second box for the same jam would fail too.
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"扫描仪卡纸，请取出卡住的纸"});
}

TEST_F(ScanDialogTest, NoScannerSaysSo) {
  test_support::SaneTestConfig none({}, /*withTestBackend=*/false);
  USE_SANE_CONFIG_OR_SKIP(none);
  // Open waits for devicesShown, so the signal has to come for an empty list as well.
  auto dialog = Open();
  EXPECT_EQ(dialog->Devices()->count(), 0);
  EXPECT_EQ(dialog->Status()->text(), QStringLiteral("没有找到扫描仪"));
  EXPECT_FALSE(dialog->ScanButton()->isEnabled());
}

}  // namespace
