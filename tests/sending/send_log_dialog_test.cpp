// "发送记录" on the offscreen platform: the rows newest first, the failed-only filter, 打开 on
// the kept copy, 重新发送 through the editor's submission with the rows' recipients offered,
// and the list refreshed when a submission ends.
#include "sending/send_log_dialog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <mutex>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "editing/worker_start.h"
#include "files/page_viewer_dialog.h"
#include "platform/profile.h"
#include "sending/send_fax_dialog_fixture.h"
#include "sending/send_flow.h"
#include "sending/send_log_fixture.h"
#include "sending/submit_fax.h"
#include "support/message_recorder.h"
#include "support/recording_host.h"
#include "support/smtp_server.h"
#include "view/app_state.h"

namespace {

using sending::SendLogDialog;
using sending::SendResult;
using sendlog_test::Sql;

constexpr const char* kUser = "alice@varnel.example";
constexpr const char* kPassword = "pw-dialog-resend-3";
constexpr const char* kIntake = "intake@varnel.example";

// Receives the URLs the dialog asks the desktop to open.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls.append(url); }
};

class SendLogDialogTest : public SendLogTest {
 protected:
  void SetUp() override {
    SendLogTest::SetUp();
    fax_ = dir_.filePath("letter.tif").toStdString();
    sendlog_test::WriteFaxTiff(fax_, 3);
  }

  // One submission's rows with the given recipients and results, recorded `daysAgo` before now;
  // returns their ids. The fax is kept unless `keep` is false.
  std::vector<int64_t> AddRows(const std::vector<std::pair<std::string, SendResult>>& rows,
                               int daysAgo, const std::string& subject = "", bool keep = true) {
    std::unique_ptr<sending::SendLog> log = OpenLog();
    sending::SubmissionRecord record;
    record.server = "127.0.0.1:25";
    record.mailbox = kIntake;
    record.subject = subject;
    std::string error;
    EXPECT_TRUE(sending::DescribeFaxFile(fax_, record.file, error));
    if (keep) record.keptCopy = log->KeepCopy(fax_, record.file, error);
    std::vector<std::string> recipients;
    for (const auto& row : rows) recipients.push_back(row.first);
    const std::vector<int64_t> ids = log->AddPending(record, recipients, error);
    for (size_t i = 0; i < ids.size(); ++i) {
      log->SetResult(ids[i], rows[i].second, rows[i].second == SendResult::Refused ? "550" : "",
                     error);
    }
    Sql(logPath_, "UPDATE sends SET time = time - " + std::to_string(daysAgo * 86400) +
                      " WHERE submission = (SELECT submission FROM sends WHERE id = " +
                      std::to_string(ids.front()) + ")");
    return ids;
  }

  static std::vector<std::string> Column(const SendLogDialog& dialog, int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < dialog.Table()->rowCount(); ++i) {
      texts.push_back(dialog.Table()->item(i, column)->text().toStdString());
    }
    return texts;
  }

  static void Select(SendLogDialog& dialog, const std::vector<int64_t>& ids) {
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

TEST_F(SendLogDialogTest, ListsNewestFirstAndFiltersFailedRows) {
  const std::vector<int64_t> old = AddRows(
      {{"0101", SendResult::Accepted}, {"bob@example.org", SendResult::Refused}}, 2, "旧的");
  const std::vector<int64_t> recent = AddRows({{"0102", SendResult::Accepted}}, 1, "新的");
  SendLogDialog dialog(logPath_, nullptr);
  dialog.show();

  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("发送记录"));
  EXPECT_EQ(dialog.ListedIds(), (std::vector<int64_t>{recent[0], old[1], old[0]}));
  EXPECT_EQ(Column(dialog, SendLogDialog::kRecipient),
            (std::vector<std::string>{"0102", "bob@example.org", "0101"}));
  EXPECT_EQ(Column(dialog, SendLogDialog::kResult),
            (std::vector<std::string>{"已发送", "被拒绝", "已发送"}));
  EXPECT_EQ(Column(dialog, SendLogDialog::kSubject),
            (std::vector<std::string>{"新的", "旧的", "旧的"}));
  EXPECT_EQ(Column(dialog, SendLogDialog::kFile),
            (std::vector<std::string>{"letter.tif", "letter.tif", "letter.tif"}));
  EXPECT_EQ(Column(dialog, SendLogDialog::kPages), (std::vector<std::string>{"3", "3", "3"}));
  const QDateTime shown = QDateTime::fromString(dialog.Table()->item(0, 0)->text(),
                                                QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  ASSERT_TRUE(shown.isValid());
  EXPECT_NEAR(static_cast<double>(shown.secsTo(QDateTime::currentDateTime())), 86400.0, 120.0);
  EXPECT_FALSE(dialog.ResendButton()->isEnabled());  // nothing selected yet
  EXPECT_FALSE(dialog.OpenButton()->isEnabled());

  Select(dialog, {old[1]});
  EXPECT_EQ(dialog.FailedOnlyBox()->text(), QString::fromUtf8("只显示失败"));
  dialog.FailedOnlyBox()->click();
  EXPECT_EQ(dialog.ListedIds(), std::vector<int64_t>{old[1]});
  EXPECT_EQ(dialog.SelectedIds(), std::vector<int64_t>{old[1]});  // kept across the refresh
  EXPECT_TRUE(dialog.ResendButton()->isEnabled());
  dialog.FailedOnlyBox()->click();
  EXPECT_EQ(dialog.ListedIds().size(), 3u);
  EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(SendLogDialogTest, OpenShowsTheKeptCopyOrSaysItIsGone) {
  const std::vector<int64_t> kept = AddRows({{"0101", SendResult::Accepted}}, 1);
  const std::vector<int64_t> pruned = AddRows({{"0102", SendResult::Accepted}}, 0, "", false);
  // The desktop's viewer for a TIFF may be the editor itself: it is never asked.
  OpenedUrls opened;
  QDesktopServices::setUrlHandler("file", &opened, "Open");
  SendLogDialog dialog(logPath_, nullptr);
  dialog.show();
  Select(dialog, {kept[0]});
  dialog.OpenButton()->click();
  ASSERT_NE(dialog.Viewer(), nullptr);
  EXPECT_TRUE(dialog.Viewer()->isVisible());
  EXPECT_EQ(dialog.Viewer()->PageCount(), 3);  // the kept copy of the three-page fax
  EXPECT_FALSE(dialog.Viewer()->Shown().isNull());
  Select(dialog, {pruned[0]});
  dialog.OpenButton()->click();
  QDesktopServices::unsetUrlHandler("file");

  EXPECT_TRUE(opened.urls.isEmpty());
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"该记录的传真副本已被清理"});
}

TEST_F(SendLogDialogTest, ResendHandsOverTheRowsGroupedAndNamesThoseItCannotSend) {
  const std::vector<int64_t> first = AddRows({{"0101", SendResult::Accepted},
                                              {"bob@example.org", SendResult::Refused},
                                              {"0103", SendResult::NotAttempted}},
                                             1, "报表");
  const std::vector<int64_t> pruned = AddRows({{"0104", SendResult::Interrupted}}, 0, "", false);
  std::vector<sending::ResendSubmission> handed;
  SendLogDialog dialog(logPath_, [&handed](std::vector<sending::ResendSubmission> submissions) {
    handed = std::move(submissions);
  });
  dialog.show();
  Select(dialog, {first[1], first[2], pruned[0]});
  dialog.ResendButton()->click();

  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].recipients, "0103,bob@example.org");  // top to bottom as listed
  EXPECT_EQ(handed[0].subject, "报表");
  EXPECT_EQ(sendlog_test::ReadBytes(handed[0].attachment), sendlog_test::ReadBytes(fax_));
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"记录 " + std::to_string(pruned[0]) +
                                                        " 的传真副本已被清理，无法重新发送"});
  EXPECT_TRUE(messages_.Messages()[0].owned);
}

// A row of unknown outcome may have reached its recipient: 重新发送 asks (yes/no) first and
// sends nothing on "No"; rows of known outcome go without asking.
TEST_F(SendLogDialogTest, ResendOfAnUnknownOutcomeAsksFirst) {
  const std::vector<int64_t> rows =
      AddRows({{"0101", SendResult::Unknown}, {"0102", SendResult::Refused}}, 0, "报表");
  int handed = 0;
  SendLogDialog dialog(logPath_, [&handed](std::vector<sending::ResendSubmission>) { ++handed; });
  dialog.show();
  EXPECT_EQ(Column(dialog, SendLogDialog::kResult),
            (std::vector<std::string>{"被拒绝", "结果未知"}));

  // Answers the question box once it is up; returns what it said.
  const auto answer = [](QMessageBox::StandardButton button) {
    auto text = std::make_shared<QString>();
    auto timer = std::make_shared<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [timer, text, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      timer->stop();
      *text = box->text();
      box->button(button)->click();
    });
    timer->start(20);
    return text;
  };
  for (const auto& [button, expected] :
       {std::pair{QMessageBox::No, 0}, std::pair{QMessageBox::Yes, 1}}) {
    Select(dialog, {rows[0], rows[1]});
    const std::shared_ptr<QString> asked = answer(button);
    dialog.ResendButton()->click();
    EXPECT_TRUE(asked->contains(QString::fromUtf8("结果未知"))) << asked->toStdString();
    EXPECT_EQ(handed, expected);
  }
  Select(dialog, {rows[1]});  // refused only: no question
  dialog.ResendButton()->click();
  EXPECT_EQ(handed, 2);
  EXPECT_TRUE(messages_.Texts().empty());
}

// The whole road: 重新发送 goes through the editor's submission, whose send dialog is offered
// the rows' recipients and the kept copy; the new rows appear in the open dialog.
TEST_F(SendLogDialogTest, ResendRunsTheEditorsSubmissionAndTheListRefreshes) {
  SmtpServer server(dir_.filePath("mail").toStdString(), {.user = kUser, .password = kPassword});
  START_SMTP_SERVER_OR_SKIP(server);
  WriteSettings("[gateway1]\ndomain=@varnel.example\nserver=" + server.Address() +
                "\nmailbox=" + kIntake + "\n");
  account::EnsureAccountFile();
  platform::WriteProfileString(account::kUserSection, account::kUserKey, kUser,
                               account::AccountFilePath());
  platform::WriteProfileString(account::kPasswordSection, account::kPasswordKey,
                               account::EncodePassword(kPassword), account::AccountFilePath());
  platform::WriteProfileString(account::kFaxSection, account::kFaxWriteKey, "0999",
                               account::AccountFilePath());
  const std::vector<int64_t> failed =
      AddRows({{"0101", SendResult::Accepted}, {"0102", SendResult::Refused}}, 1);

  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> offered;  // recipients line, attachment
  sending::SendDialogHandler previous = sending::SetSendDialogHandler(
      [&](sending::SendDialogTexts& texts, const std::string& attachment) {
        std::lock_guard<std::mutex> guard(lock);
        offered.emplace_back(texts.recipients, attachment);
        return 1;  // sent as offered
      });
  AppState state;
  RecordingHost host;
  state.Host = &host;
  SendLogDialog dialog(logPath_, [&state](std::vector<sending::ResendSubmission> submissions) {
    sending::ResendFaxes(state, std::move(submissions));
  });
  dialog.show();
  Select(dialog, {failed[1]});
  dialog.ResendButton()->click();
  const bool refreshed = sendtest::SpinUntil([&] { return dialog.ListedIds().size() == 3; });
  WaitForWorkers();
  sending::SetSendDialogHandler(std::move(previous));

  ASSERT_TRUE(refreshed);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].first, "0102");
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "0102");
  ASSERT_EQ(mails[0].parts.size(), 1u);
  EXPECT_EQ(mails[0].parts[0].bytes, sendlog_test::ReadBytes(fax_));
  EXPECT_EQ(Column(dialog, SendLogDialog::kRecipient)[0], "0102");
  EXPECT_EQ(Column(dialog, SendLogDialog::kResult)[0], "已发送");
  EXPECT_EQ(offered[0].second, OpenLog()->Read({failed[1]})[0].keptCopy);
}

TEST_F(SendLogDialogTest, ResendIsRefusedWhileAnotherSubmissionRuns) {
  const std::vector<int64_t> ids = AddRows({{"0101", SendResult::Refused}}, 0);
  std::filesystem::create_directories(dataHome_ + "/varnel");
  const int fd = ::open(sending::SubmissionLockPath().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another process mails
  AppState state;
  RecordingHost host;
  state.Host = &host;
  SendLogDialog dialog(logPath_, [&state](std::vector<sending::ResendSubmission> submissions) {
    sending::ResendFaxes(state, std::move(submissions));
  });
  Select(dialog, ids);
  dialog.ResendButton()->click();
  ::close(fd);
  WaitForWorkers();
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"另一份传真正在发送，请等它发送完再试"});
}

}  // namespace

#include "send_log_dialog_test.moc"
