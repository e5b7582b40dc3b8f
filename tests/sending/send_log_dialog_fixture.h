#pragma once
// A send log with rows of chosen results and a kept fax, and helpers that read and select the
// rows of its dialog: for the dialog's own tests and for 重新发送 through the editor's commands.
#include <QTableWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sending/send_log_dialog.h"
#include "sending/send_log_fixture.h"
#include "support/message_recorder.h"

namespace sendlog_test {

inline constexpr const char* kDialogIntake = "intake@varnel.example";

}  // namespace sendlog_test

class SendLogDialogTest : public SendLogTest {
 protected:
  void SetUp() override {
    SendLogTest::SetUp();
    fax_ = dir_.filePath("letter.tif").toStdString();
    sendlog_test::WriteFaxTiff(fax_, 3);
  }

  // One submission's rows with the given recipients and results, recorded `daysAgo` before now;
  // returns their ids. The fax is kept unless `keep` is false.
  std::vector<int64_t> AddRows(const std::vector<std::pair<std::string, sending::SendResult>>& rows,
                               int daysAgo, const std::string& subject = "", bool keep = true) {
    std::unique_ptr<sending::SendLog> log = OpenLog();
    sending::SubmissionRecord record;
    record.server = "127.0.0.1:25";
    record.mailbox = sendlog_test::kDialogIntake;
    record.subject = subject;
    std::string error;
    EXPECT_TRUE(sending::DescribeFaxFile(fax_, record.file, error));
    if (keep) record.keptCopy = log->KeepCopy(fax_, record.file, error);
    std::vector<std::string> recipients;
    for (const auto& row : rows) recipients.push_back(row.first);
    const std::vector<int64_t> ids = log->AddPending(record, recipients, error);
    for (size_t i = 0; i < ids.size(); ++i) {
      log->SetResult(ids[i], rows[i].second,
                     rows[i].second == sending::SendResult::Refused ? "550" : "", error);
    }
    sendlog_test::Sql(logPath_,
                      "UPDATE sends SET time = time - " + std::to_string(daysAgo * 86400) +
                          " WHERE submission = (SELECT submission FROM sends WHERE id = " +
                          std::to_string(ids.front()) + ")");
    return ids;
  }

  static std::vector<std::string> Column(const sending::SendLogDialog& dialog, int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < dialog.Table()->rowCount(); ++i) {
      texts.push_back(dialog.Table()->item(i, column)->text().toStdString());
    }
    return texts;
  }

  static void Select(sending::SendLogDialog& dialog, const std::vector<int64_t>& ids) {
    dialog.Table()->clearSelection();
    const std::vector<int64_t> listed = dialog.ListedIds();
    for (size_t i = 0; i < listed.size(); ++i) {
      if (std::find(ids.begin(), ids.end(), listed[i]) == ids.end()) continue;
      dialog.Table()->selectionModel()->select(
          dialog.Table()->model()->index(static_cast<int>(i), 0),
          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  MessageRecorder messages_;
  std::string fax_;
};
