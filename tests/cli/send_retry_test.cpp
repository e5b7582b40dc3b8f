// varnel-fax send --retries against a gateway that says "not now" (421): no retry asked for
// fails at once, two retries wait in the foreground (said on stderr), print a line per try and
// get the fax through; a bad count is a usage error.
#include "send_fixture.h"

namespace {

using cli_test::CliRun;
using cli_test::Fields;
using cli_test::Lines;

// Sends a fax to a gateway that turns away a set number of first tries, then compares stdout,
// stderr, the send log and the mail that arrived. Where a server runs, the registry's retry count
// contradicts the option, so the results also prove that --retries wins.
class SendRetryTest : public SendTest {};

TEST_F(SendRetryTest, NoRetryAskedForFailsAtTheFirstRefusal) {
  // Only the first try is refused, so an unwanted retry would get through and show up as a mail.
  SmtpServer& server =
      Server({.user = cli_test::kUser, .password = cli_test::kPassword, .refuseFirst = 1});
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address(), "[retry]\ncount=3\nintervals=1\n");
  const CliRun run = Run({"send", "--retries", "0", "-t", "0101", FaxTiff("fax.tif")});

  EXPECT_EQ(run.exitCode, 1) << run;
  const std::vector<std::string> lines = Lines(run.out);
  // One try and the closing summary: 1 + 1 lines.
  ASSERT_EQ(lines.size(), 2u) << run;
  EXPECT_EQ(Fields(lines[0])[1], "refused");
  EXPECT_EQ(lines[1], "提交传真失败！");
  EXPECT_EQ(run.err.find("重试"), std::string::npos) << run;
  EXPECT_NE(run.err.find("421"), std::string::npos) << run;
  EXPECT_EQ(LogRows().size(), 1u);
  EXPECT_TRUE(server.Messages().empty());
}

TEST_F(SendRetryTest, RetriesWaitInTheForegroundAndEveryTryIsALine) {
  // Two refusals and two retries make three tries, of which only the last can succeed. One retry
  // fewer would fail the fax.
  SmtpServer& server =
      Server({.user = cli_test::kUser, .password = cli_test::kPassword, .refuseFirst = 2});
  START_SMTP_SERVER_OR_SKIP(server);
  // The single interval of 1 second serves both waits, as the two messages checked below show.
  UseGateway(server.Address(), "[retry]\ncount=0\nintervals=1\n");
  const CliRun run = Run({"send", "--retries=2", "-t", "0101", FaxTiff("fax.tif")});

  ASSERT_EQ(run.exitCode, 0) << run;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run;
  EXPECT_EQ(Fields(lines[0])[1], "retry-wait");
  EXPECT_EQ(Fields(lines[1])[1], "retry-wait");
  EXPECT_EQ(Fields(lines[2]), (std::vector<std::string>{"0101", "accepted", "3"}));
  EXPECT_EQ(lines[3], "提交传真成功！");
  EXPECT_NE(run.err.find("varnel-fax send: 发送到 0101 失败："), std::string::npos) << run;
  EXPECT_NE(run.err.find("将在 1 秒后重试（第 1/2 次）"), std::string::npos) << run;
  EXPECT_NE(run.err.find("将在 1 秒后重试（第 2/2 次）"), std::string::npos) << run;
  EXPECT_EQ(server.Messages().size(), 1u);
  const std::vector<sending::SendLogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 3u);
  // The log lists the newest try first, so the accepted one, made last, is row 0.
  EXPECT_EQ(rows[0].result, sending::SendResult::Accepted);
  EXPECT_EQ(rows[1].result, sending::SendResult::Refused);
  EXPECT_EQ(rows[2].result, sending::SendResult::Refused);
}

TEST_F(SendRetryTest, ACountThatIsNoSmallNumberIsAUsageError) {
  // 11 is a whole number but above the allowed range, while the 2 used above is within it. No
  // server is started and none.tif is not created, so the count has to be rejected without either.
  for (const char* count : {"x", "1.5", "11", ""}) {
    SCOPED_TRACE(count);
    const CliRun run = Run({"send", "--retries", count, "-t", "0101", Path("none.tif")});
    EXPECT_EQ(run.exitCode, 2) << run;
    EXPECT_NE(run.err.find("--retries"), std::string::npos) << run;
  }
}

}  // namespace
