// Retries of SubmitFax against real SMTP servers on loopback: a gateway that says "not now"
// (421) and then takes the fax, a final refusal (550) that is not retried, a gateway that is
// down for the first try, retries given up while they wait, and what every try leaves in the
// send log (one row each, the subject actually sent, the first send's texts and file name).
#include <QByteArray>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "account/account_file.h"
#include "sending/send_log_fixture.h"
#include "sending/submit_fax.h"
#include "support/free_udp_port.h"
#include "support/message_recorder.h"
#include "support/smtp_server.h"

namespace {

using sending::RecipientOutcome;
using sending::RetryNotice;
using sending::SendLogRow;
using sending::SendResult;
using sending::SubmitResult;

constexpr const char* kUser = "alice@varnel.example";
constexpr const char* kPassword = "pw-Retry7";
constexpr const char* kIntake = "intake@varnel.example";

class SubmitRetryTest : public SendLogTest {
 protected:
  void SetUp() override {
    SendLogTest::SetUp();
    attachment_ = dir_.filePath("output.tif").toStdString();
    sendlog_test::WriteFaxTiff(attachment_, 1);
    WriteSettings("[gateway1]\ndomain=@varnel.example\nmailbox=" + std::string(kIntake) + "\n");
  }

  SmtpServer& Server(SmtpServerOptions options) {
    options.user = kUser;
    options.password = kPassword;
    servers_.push_back(std::make_unique<SmtpServer>(
        dir_.filePath(QString("mail%1").arg(servers_.size())).toStdString(), options));
    return *servers_.back();
  }

  // A command-line style submission (no dialog, no boxes) on its own thread, as the program
  // runs it, retrying `retries` times `seconds` apart.
  sending::SubmitSummary Submit(const std::string& server, const std::string& line, int retries,
                                int seconds, sending::SubmitContext context = {}) {
    context.showDialog = false;
    context.showMessages = false;
    context.retry = sending::RetryPolicy{retries, {seconds}};
    context.onOutcome = [this](const RecipientOutcome& outcome) {
      std::lock_guard<std::mutex> hold(lock_);
      told_.push_back(outcome);
    };
    context.ui.retry = [this](const RetryNotice& notice) {
      std::lock_guard<std::mutex> hold(lock_);
      notices_.push_back(notice);
    };
    sending::SubmitSummary summary;
    std::thread worker([&] {
      summary = sending::SubmitFax(account::Account{server, kIntake, kUser, kPassword, ""}, line,
                                   attachment_, context);
    });
    worker.join();
    return summary;
  }

  // A context with the texts typed and the name the fax goes under.
  static sending::SubmitContext Typed(const std::string& subject, const std::string& body = "",
                                      const std::string& attachmentName = "") {
    sending::SubmitContext context;
    context.subject = subject;
    context.body = body;
    context.attachmentName = attachmentName;
    return context;
  }

  std::vector<SendLogRow> Rows() {
    std::unique_ptr<sending::SendLog> log = OpenLog();
    return log ? log->List() : std::vector<SendLogRow>{};
  }

  static std::vector<SendResult> Results(const std::vector<SendLogRow>& newestFirst) {
    std::vector<SendResult> results;
    for (auto row = newestFirst.rbegin(); row != newestFirst.rend(); ++row) {
      results.push_back(row->result);
    }
    return results;
  }

  size_t NoticeCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return notices_.size();
  }

  MessageRecorder messages_;
  std::vector<std::unique_ptr<SmtpServer>> servers_;
  std::string attachment_;
  std::mutex lock_;
  std::vector<RecipientOutcome> told_;
  std::vector<RetryNotice> notices_;
};

TEST_F(SubmitRetryTest, AGatewaySayingNotNowTwiceGetsTheFaxOnTheThirdTry) {
  SmtpServer& server = Server({.refuseFirst = 2});
  START_SMTP_SERVER_OR_SKIP(server);
  const sending::SubmitSummary summary =
      Submit(server.Address(), "01012345678", 3, 0, Typed("月度报表"));

  EXPECT_EQ(summary.result, SubmitResult::Sent);
  EXPECT_EQ(server.Refused(), 2);
  ASSERT_EQ(server.Messages().size(), 1u);  // delivered once
  const std::vector<SendLogRow> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);  // one row per try
  EXPECT_EQ(Results(rows), (std::vector<SendResult>{SendResult::Refused, SendResult::Refused,
                                                    SendResult::Accepted}));
  for (const SendLogRow& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(row.recipient, "01012345678");
    EXPECT_EQ(row.submission, rows[0].submission);
    EXPECT_EQ(row.subject, "01012345678");  // what the gateway got as the subject
    EXPECT_EQ(row.typedSubject, "月度报表");
  }
  EXPECT_NE(rows[2].reply.find("421"), std::string::npos) << rows[2].reply;

  // Told as it went: two tries waiting for a retry (with their rows), then the fax accepted.
  ASSERT_EQ(told_.size(), 3u);
  EXPECT_EQ(told_[0].result, SendResult::RetryWait);
  EXPECT_EQ(told_[0].logId, rows[2].id);
  EXPECT_EQ(told_[1].result, SendResult::RetryWait);
  EXPECT_EQ(told_[2].result, SendResult::Accepted);
  EXPECT_EQ(told_[2].logId, rows[0].id);
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0].retry, 1);
  EXPECT_EQ(notices_[1].retry, 2);
  EXPECT_EQ(notices_[1].retries, 3);
  // The summary keeps each recipient's final outcome only.
  ASSERT_EQ(summary.recipients.size(), 1u);
  EXPECT_EQ(summary.recipients[0].result, SendResult::Accepted);
  EXPECT_FALSE(sending::RetryPending());
}

TEST_F(SubmitRetryTest, FinalRefusalsAndUnusedRetriesEndAtTheFirstTry) {
  struct Case {
    const char* name;
    const char* reply;
    int retries;
  };
  for (const Case& c : {Case{"a 5xx reply is final", "550 5.7.1 Not allowed", 3},
                        Case{"no retries asked for", "421 4.3.2 Try again later", 0}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dataHome_ + "/varnel");
    told_.clear();
    notices_.clear();
    SmtpServer& server = Server({.refuseFirst = 5, .refuseReply = c.reply});
    START_SMTP_SERVER_OR_SKIP(server);
    const sending::SubmitSummary summary = Submit(server.Address(), "0101 0102", c.retries, 0);

    EXPECT_EQ(summary.result, SubmitResult::Failed);
    EXPECT_EQ(server.Refused(), 1);
    EXPECT_TRUE(notices_.empty());
    const std::vector<SendLogRow> rows = Rows();
    EXPECT_EQ(Results(rows),
              (std::vector<SendResult>{SendResult::Refused, SendResult::NotAttempted}));
  }
}

TEST_F(SubmitRetryTest, AGatewayStartedAfterTheFirstTryGetsTheFax) {
  const int port = test_support::FreeUdpPort();  // the TCP port of that number is free as well
  ASSERT_GT(port, 0);
  SmtpServer& server = Server({.port = port});
  const std::string address = "127.0.0.1:" + std::to_string(port);
  // Started (on this thread, which owns the server) once the first try has failed; tried every
  // 2 seconds, so a slow start only costs another retry.
  sending::SubmitSummary summary;
  std::thread submitter([&] { summary = Submit(address, "0101", 8, 2); });
  while (NoticeCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const StartResult start = server.Start();
  if (!start.started) sending::CancelPendingRetries();
  submitter.join();
  if (start.unavailable) GTEST_SKIP() << start.why;
  ASSERT_TRUE(start.started) << start.why;

  EXPECT_EQ(summary.result, SubmitResult::Sent);
  EXPECT_EQ(server.Messages().size(), 1u);
  const std::vector<SendLogRow> rows = Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows.front().result, SendResult::Accepted);
  EXPECT_EQ(rows.back().result, SendResult::Refused);
  EXPECT_NE(rows.back().reply.find("connect"), std::string::npos) << rows.back().reply;
}

TEST_F(SubmitRetryTest, RetriesGivenUpWhileWaitingEndInterruptedWithTheReason) {
  SmtpServer& server = Server({.refuseFirst = 5});
  START_SMTP_SERVER_OR_SKIP(server);
  // Given up as the program's end gives them up, once the first retry waits.
  std::thread quitter([this] {
    while (!sending::RetryPending() || NoticeCount() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sending::CancelPendingRetries();
  });
  const auto before = std::chrono::steady_clock::now();
  const sending::SubmitSummary summary = Submit(server.Address(), "0101 0102", 3, 600);
  quitter.join();

  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(300));
  EXPECT_EQ(summary.result, SubmitResult::Failed);
  EXPECT_FALSE(sending::RetryPending());
  const std::vector<SendLogRow> rows = Rows();
  EXPECT_EQ(Results(rows),
            (std::vector<SendResult>{SendResult::Interrupted, SendResult::Interrupted}));
  EXPECT_NE(rows.back().reply.find("421"), std::string::npos) << rows.back().reply;

  // A later submission retries again.
  told_.clear();
  notices_.clear();
  SmtpServer& again = Server({.refuseFirst = 1});
  START_SMTP_SERVER_OR_SKIP(again);
  EXPECT_EQ(Submit(again.Address(), "0101", 1, 0).result, SubmitResult::Sent);
  EXPECT_EQ(notices_.size(), 1u);
}

TEST_F(SubmitRetryTest, AResendGoesUnderItsFirstNameWithTheFirstTexts) {
  SmtpServer& server = Server({});
  START_SMTP_SERVER_OR_SKIP(server);
  ASSERT_EQ(
      Submit(server.Address(), "0101, bob@example.org", 0, 0, Typed("报价单", "请查收")).result,
      SubmitResult::Sent);
  const std::vector<SendLogRow> first = Rows();
  ASSERT_EQ(first.size(), 2u);
  const sending::ResendPlan plan = sending::PlanResend(first);
  ASSERT_EQ(plan.submissions.size(), 1u);
  const sending::ResendSubmission& resend = plan.submissions[0];
  EXPECT_EQ(resend.subject, "报价单");
  EXPECT_EQ(resend.message, "请查收");
  EXPECT_EQ(resend.fileName, "output.tif");
  EXPECT_NE(resend.attachment, attachment_);  // the kept copy, named by its hash

  attachment_ = resend.attachment;
  ASSERT_EQ(Submit(server.Address(), resend.recipients, 0, 0,
                   Typed(resend.subject, resend.message, resend.fileName))
                .result,
            SubmitResult::Sent);
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 4u);
  for (size_t i = 2; i < 4; ++i) {
    SCOPED_TRACE(i);
    bool named = false;
    for (const StoredMailPart& part : mails[i].parts) named |= part.fileName == "output.tif";
    EXPECT_TRUE(named);
  }
  std::vector<SendLogRow> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  rows.resize(2);  // the resend's
  for (const SendLogRow& row : rows) {
    SCOPED_TRACE(row.recipient);
    EXPECT_EQ(row.fileName, "output.tif");
    EXPECT_EQ(row.subject, row.recipient == "0101" ? "0101" : "报价单");
    EXPECT_EQ(row.typedSubject, "报价单");
    EXPECT_EQ(row.message, "请查收");
  }
}

}  // namespace
