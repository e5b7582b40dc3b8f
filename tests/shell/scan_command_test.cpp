// 文件 → 扫描… as a user meets it: the sheets of the feeder become pages of the document.
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

#include "files/document_pages.h"
#include "resources/command_ids.h"
#include "scanning/sane_library.h"
#include "scanning/scan_dialog.h"
#include "shell/shell_fixture.h"
#include "support/sane_test_config.h"
#include "view/document.h"

namespace {

// Drives a whole scan through the main window: the Scan command opens the dialog, the feeder and
// 75 are chosen, and the finished pages are read from the AppState. The window and that state are
// built on the first Window() call, so the environment is arranged before it. Event processing
// between the steps lets the dialog's work advance.
TEST_F(ShellTest, ScannedSheetsJoinTheDocumentWithTheirResolution) {
  test_support::SaneTestConfig config;
  USE_SANE_CONFIG_OR_SKIP(config);
  ScopedEnv configHome("XDG_CONFIG_HOME", folder_.filePath("config").toStdString());
  Window().Dispatch(cmd::Scan);
  auto* dialog = Window().findChild<scanning::ScanDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_TRUE(ProcessUntil([&] { return dialog->ScanButton()->isEnabled(); }, 60000));
  // findData gives -1 for an entry the list lacks, which would clear the selection instead of
  // choosing the feeder.
  dialog->Sources()->setCurrentIndex(
      dialog->Sources()->findData(static_cast<int>(scanning::Source::Feeder)));
  dialog->Resolutions()->setCurrentIndex(dialog->Resolutions()->findData(75));
  // Attached before the click, since a spy counts only signals emitted after it exists.
  QSignalSpy finished(dialog, &scanning::ScanDialog::scanFinished);
  dialog->ScanButton()->click();
  ASSERT_TRUE(ProcessUntil([&] { return finished.count() > 0; }, 60000));
  const view::Document& document = State().Pages;
  ASSERT_EQ(document.Count(), 10);
  EXPECT_EQ(document.shown, 0);
  for (const view::HeldPage& page : document.pages) {
    EXPECT_EQ(page.resolutionX, 75);
    EXPECT_TRUE(page.history);
  }
  // Nothing was saved or sent yet.
  EXPECT_TRUE(files::HasUnsavedPages(State()));
}

}  // namespace
