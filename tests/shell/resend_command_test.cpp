// 重新发送 of the send log through the editor's send commands: the send dialog is offered the
// rows' recipients and the kept copy, the fax goes through a real SMTP server on loopback, and the
// open dialog lists the new rows; refused while another process mails.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QPushButton>
#include <filesystem>
#include <mutex>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "editing/worker_start.h"
#include "platform/profile.h"
#include "sending/send_fax_dialog_fixture.h"
#include "sending/send_log_dialog_fixture.h"
#include "sending/submit_fax.h"
#include "shell/send_commands.h"
#include "support/recording_host.h"
#include "support/smtp_server.h"
#include "view/app_state.h"

namespace {

using sending::SendLogDialog;
using sending::SendResult;

class ResendCommandTest : public SendLogDialogTest {};

constexpr const char* kUser = "alice@varnel.example";
constexpr const char* kPassword = "pw-dialog-resend-3";
constexpr const char* kIntake = "intake@varnel.example";

// The whole road: 重新发送 goes through the editor's submission, whose send dialog is offered
// the rows' recipients and the kept copy; the new rows appear in the open dialog.
TEST_F(ResendCommandTest, ResendRunsTheEditorsSubmissionAndTheListRefreshes) {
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
  sending::SubmitInterface ui;
  ui.dialog = [&](sending::SendDialogTexts& texts, const std::string& attachment) {
    std::lock_guard<std::mutex> guard(lock);
    offered.emplace_back(texts.recipients, attachment);
    return 1;  // sent as offered
  };
  view::AppState state;
  RecordingHost host;
  state.Host = &host;
  SendLogDialog dialog(logPath_, [&state, &ui](std::vector<sending::ResendSubmission> submissions) {
    shell::ResendFaxes(state, ui, std::move(submissions));
  });
  dialog.show();
  Select(dialog, {failed[1]});
  dialog.ResendButton()->click();
  const bool refreshed = sendtest::SpinUntil([&] { return dialog.ListedIds().size() == 3; });
  editing::WaitForWorkers();

  ASSERT_TRUE(refreshed);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].first, "0102");
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "0102");
  ASSERT_EQ(mails[0].parts.size(), 1u);
  EXPECT_EQ(mails[0].parts[0].bytes, sendlog_test::ReadBytes(fax_));
  EXPECT_EQ(Column(dialog, SendLogDialog::kRecipient)[0], "0102");
  EXPECT_EQ(Column(dialog, SendLogDialog::kResult)[0], "已提交");
  // Attached under the name it was first sent with, not the kept copy's hash name.
  EXPECT_EQ(mails[0].parts[0].fileName, "letter.tif");
  EXPECT_EQ(offered[0].second, OpenLog()->Read({failed[1]})[0].keptCopy);
}

TEST_F(ResendCommandTest, ResendIsRefusedWhileAnotherSubmissionRuns) {
  const std::vector<int64_t> ids = AddRows({{"0101", SendResult::Refused}}, 0);
  std::filesystem::create_directories(dataHome_ + "/varnel");
  const int fd = ::open(sending::SubmissionLockPath().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another process mails
  view::AppState state;
  RecordingHost host;
  state.Host = &host;
  SendLogDialog dialog(logPath_, [&state](std::vector<sending::ResendSubmission> submissions) {
    shell::ResendFaxes(state, {}, std::move(submissions));
  });
  Select(dialog, ids);
  dialog.ResendButton()->click();
  ::close(fd);
  editing::WaitForWorkers();
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"另一份传真正在发送，请等它发送完再试"});
}

}  // namespace
