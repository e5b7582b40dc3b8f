// "发送记录" on the offscreen platform: the rows newest first, the failed-only filter, 打开 on
// the kept copy, 重新发送 handing the selected rows on, and the list refreshed when a
// submission ends. (重新发送 through the editor's submission is tested with the send commands.)
#include "sending/send_log_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "sending/page_viewer_dialog.h"
#include "sending/send_log_dialog_fixture.h"
#include "sending/submit_fax.h"

namespace {

using sending::SendLogDialog;
using sending::SendResult;
using sendlog_test::Sql;

// Receives the URLs the dialog asks the desktop to open.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls.append(url); }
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
            (std::vector<std::string>{"已提交", "失败", "已提交"}));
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
  EXPECT_EQ(Column(dialog, SendLogDialog::kResult), (std::vector<std::string>{"失败", "结果未知"}));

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

// Every status in the words that say what is known: accepted by the gateway is 已提交, never
// sent; a log of the first version shows its stored results in the same words.
TEST_F(SendLogDialogTest, StatusesSayWhatIsKnown) {
  AddRows({{"0101", SendResult::Accepted},
           {"0102", SendResult::Refused},
           {"0103", SendResult::RetryWait},
           {"0104", SendResult::Interrupted},
           {"0105", SendResult::Unknown},
           {"0106", SendResult::NotAttempted}},
          0);
  SendLogDialog dialog(logPath_, nullptr);
  dialog.show();
  EXPECT_EQ(
      Column(dialog, SendLogDialog::kResult),
      (std::vector<std::string>{"未发送", "结果未知", "已中断", "等待重试", "失败", "已提交"}));
  dialog.close();

  std::filesystem::remove_all(dataHome_ + "/varnel");
  ASSERT_TRUE(
      sendlog_test::WriteVersion1Log(logPath_, {"accepted", "refused", "interrupted"}, 0x3FFFFFFF));
  SendLogDialog old(logPath_, nullptr);
  old.show();
  EXPECT_EQ(Column(old, SendLogDialog::kResult),
            (std::vector<std::string>{"已中断", "失败", "已提交"}));
  EXPECT_EQ(Column(old, SendLogDialog::kSubject),
            (std::vector<std::string>{"旧主题", "旧主题", "旧主题"}));
}

}  // namespace

#include "send_log_dialog_test.moc"
