// 文件 → 发送记录… opens the send log's dialog beside the main window: one at a time, owned by
// the window, listing the log of the user's data folder.
#include <QApplication>
#include <QTableWidget>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "resources/command_ids.h"
#include "sending/send_log.h"
#include "sending/send_log_dialog.h"
#include "shell/shell_fixture.h"

namespace {

// Checks that the command, given twice, leaves one visible send log dialog, filled from a log the
// test writes first. The helper gathers the visible dialogs from Qt's top-level widgets, so the
// same call proves both that one opened and that none is left after closing. The log has to exist
// under XDG_DATA_HOME before the command runs.
std::vector<sending::SendLogDialog*> OpenDialogs() {
  std::vector<sending::SendLogDialog*> dialogs;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = dynamic_cast<sending::SendLogDialog*>(widget);
    if (dialog && dialog->isVisible()) dialogs.push_back(dialog);
  }
  return dialogs;
}

TEST_F(ShellTest, SendLogCommandOpensOneDialogOwnedByTheWindowWithTheRows) {
  // A copy, because setenv may invalidate the pointer getenv returned. Empty means the variable
  // was unset, which the end of the test restores with unsetenv rather than an empty value.
  std::optional<std::string> previous;
  if (const char* value = std::getenv("XDG_DATA_HOME")) previous = value;
  const std::string dataHome = folder_.filePath("data").toStdString();
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  {
    std::string error;
    std::unique_ptr<sending::SendLog> log =
        sending::SendLog::Open(sending::DefaultSendLogPath(), error);
    ASSERT_TRUE(log) << error;
    sending::SubmissionRecord record;
    record.file.fileName = "output.tif";
    // Two recipients in one submission give two entries, hence the two table rows expected below.
    ASSERT_EQ(log->AddPending(record, {"0101", "0102"}, error).size(), 2u) << error;
  }

  shell::MainWindow& w = Window();
  w.Dispatch(cmd::SendLog);
  w.Dispatch(cmd::SendLog);  // brings the open one forward
  const std::vector<sending::SendLogDialog*> dialogs = OpenDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]->parentWidget(), &w);
  EXPECT_FALSE(dialogs[0]->isModal());
  EXPECT_EQ(dialogs[0]->Table()->rowCount(), 2);
  dialogs[0]->close();  // deletes itself
  QApplication::processEvents();
  // processEvents does not by itself carry out deferred deletes, so they are delivered explicitly
  // here.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(OpenDialogs().empty());

  if (previous) {
    setenv("XDG_DATA_HOME", previous->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
