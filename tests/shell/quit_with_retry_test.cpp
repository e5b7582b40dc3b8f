// 退出 while a fax waits for a retry: the window asks first; 取消 keeps the window and the retry,
// 退出 ends the window and the retry, whose recipient is recorded as interrupted (已中断).
#include <thread>

#include "sending/send_log.h"
#include "sending/send_log_fixture.h"
#include "sending/submit_fax.h"
#include "shell/send_commands.h"
#include "shell/shell_fixture.h"
#include "support/free_udp_port.h"

namespace {

class QuitWithRetryTest : public ShellTest {};

TEST_F(QuitWithRetryTest, QuittingAsksWhileARetryWaitsAndGivesItUp) {
  shell::MainWindow& window = Window();
  window.show();
  EXPECT_TRUE(shell::ConfirmQuitWithRetries(&window));  // nothing waits: nothing asked

  // A gateway that is not there: the first try fails to connect and the retry waits long.
  const std::string fax = folder_.filePath("fax.tif").toStdString();
  sendlog_test::WriteFaxTiff(fax, 1);
  const std::string gateway = "127.0.0.1:" + std::to_string(test_support::FreeUdpPort());
  sending::SubmitContext context;
  context.showDialog = false;
  context.showMessages = false;
  context.retry = sending::RetryPolicy{3, {600}};
  sending::SubmitSummary summary;
  std::thread submission([&] {
    summary = sending::SubmitFax(
        account::Account{gateway, "fax@varnel.example", "alice@varnel.example", "pw", ""}, "0101",
        fax, context);
  });
  const bool waiting = ProcessUntil([] { return sending::RetryPending(); }, 60000);
  if (!waiting) sending::CancelPendingRetries();
  ASSERT_TRUE(waiting);

  QString asked;
  AnswerQuestion("取消", &asked);
  window.close();
  EXPECT_TRUE(asked.contains("等待重试")) << asked.toStdString();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(sending::RetryPending());

  asked.clear();
  AnswerQuestion("退出", &asked);
  window.close();
  EXPECT_FALSE(asked.isEmpty());
  EXPECT_FALSE(window.isVisible());
  submission.join();  // the retry was given up: the submission ends now

  EXPECT_FALSE(sending::RetryPending());
  EXPECT_EQ(summary.result, sending::SubmitResult::Failed);
  std::string error;
  std::unique_ptr<sending::SendLog> log =
      sending::SendLog::Open(sending::DefaultSendLogPath(), error);
  ASSERT_TRUE(log) << error;
  const std::vector<sending::SendLogRow> rows = log->List();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, sending::SendResult::Interrupted);
  EXPECT_STREQ(sending::ResultText(rows[0].result), "已中断");
}

}  // namespace
