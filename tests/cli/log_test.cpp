// varnel-fax log and resend: the rows a command-line send leaves, filtered and as JSON; a
// failed row sent again; what resend refuses.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <ctime>

#include "cli/log_dates.h"
#include "send_fixture.h"

namespace {

using cli_test::CliRun;
using cli_test::Fields;
using cli_test::Lines;
namespace fs = std::filesystem;

// Expected values are worked out in the machine's own time zone, so the test does not depend on
// where it runs. It calls the parser directly and needs no child process or fixture.
TEST(LogDates, SinceTakesDatesTimesAndSeconds) {
  std::tm day{};
  day.tm_year = 2026 - 1900;
  // Months count from 0, so 11 is December.
  day.tm_mon = 11;
  day.tm_mday = 15;
  // A negative value lets mktime decide whether daylight saving time applies on that day.
  day.tm_isdst = -1;
  const int64_t midnight = std::mktime(&day);
  EXPECT_EQ(cli::ParseSince("2026-12-15"), midnight);
  EXPECT_EQ(cli::ParseSince("2026-12-15 08:30"), midnight + 8 * 3600 + 30 * 60);
  EXPECT_EQ(cli::ParseSince("2026-12-15T08:30:05"), midnight + 8 * 3600 + 30 * 60 + 5);
  EXPECT_EQ(cli::ParseSince("@1797322957"), 1797322957);
  // Several of these have the right shape but name no real time. mktime alone would accept
  // 2026-02-30 and roll it over to 2 March, so the parser has to reject it itself.
  for (const char* bad : {"", "yesterday", "2026-02-30", "2026-13-01", "2026-12-15 24:00",
                          "2026-12-15 08:61", "@", "@-5", "@12x", "15.12.2026"}) {
    EXPECT_FALSE(cli::ParseSince(bad)) << bad;
  }
  EXPECT_EQ(cli::FormatLocalTime(midnight + 61), "2026-12-15 00:01:01");
}

// The tests share one starting point: a submission whose rows get ids 1, 2 and 3 in the order of
// the recipients. Because SendWithRefusal is a helper, a failed assertion or a skip inside it
// returns only from the helper; callers must check HasFatalFailure() and IsSkipped() before they
// go on.
class LogTest : public SendTest {
 protected:
  // One submission of three recipients of which bob is refused: 0101 accepted, bob refused,
  // 0102 not attempted.
  void SendWithRefusal() {
    SmtpServer& server = Server({.user = cli_test::kUser,
                                 .password = cli_test::kPassword,
                                 .refuseRecipient = "bob@example.test"});
    START_SMTP_SERVER_OR_SKIP(server);
    UseGateway(server.Address());
    fax_ = FaxTiff("fax.tif");
    const CliRun run = Run({"send", "-t", "0101,bob@example.test,0102", "-s", "Q4", fax_});
    // A single refused recipient is enough for status 1, even though 0101 was accepted.
    ASSERT_EQ(run.exitCode, 1) << run;
  }
  // The fax as it was sent, kept so that tests can compare its size and bytes with the log and
  // with what a resend delivers.
  std::string fax_;
};

TEST_F(LogTest, NothingSentYetIsAnEmptyLog) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"log"}, std::vector<std::string>{"log", "--json"}}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(Lines(run.out).size(), args.size() == 1 ? 0u : 2u) << run;  // "[" and "]"
  }
  EXPECT_FALSE(fs::exists(SendLogPath()));
}

TEST_F(LogTest, RowsNewestFirstFilteredAndAsJson) {
  SendWithRefusal();
  if (HasFatalFailure() || IsSkipped()) return;

  const CliRun all = Run({"log"});
  ASSERT_EQ(all.exitCode, 0) << all;
  const std::vector<std::string> lines = Lines(all.out);
  ASSERT_EQ(lines.size(), 3u) << all;
  const std::vector<std::string> newest = Fields(lines[0]);
  // Fields keeps empty fields, so the count is 14 whether or not the last one, index 13, has text.
  ASSERT_EQ(newest.size(), 14u) << lines[0];
  EXPECT_EQ(newest[0], "3");
  EXPECT_EQ(newest[2], "command-line");
  EXPECT_EQ(newest[3], "not-attempted");
  EXPECT_EQ(newest[4], "0102");
  EXPECT_EQ(newest[5], servers_[0]->Address());
  EXPECT_EQ(newest[6], cli_test::kIntake);
  EXPECT_EQ(newest[7], "0102");  // the subject sent: a fax number's message carries the number
  EXPECT_EQ(newest[8], "fax.tif");
  EXPECT_EQ(newest[9], "1");
  EXPECT_EQ(newest[10], std::to_string(fs::file_size(fax_)));
  EXPECT_EQ(newest[11].size(), 64u);
  EXPECT_EQ(newest[12], "kept");
  EXPECT_EQ(Fields(lines[1])[3], "refused");
  EXPECT_NE(Fields(lines[1])[13], "");
  EXPECT_EQ(Fields(lines[2])[3], "accepted");

  // "Failed" takes in both the refused row 2 and the row 3 that was not attempted, still newest
  // first.
  const CliRun failed = Run({"log", "--failed"});
  ASSERT_EQ(failed.exitCode, 0) << failed;
  ASSERT_EQ(Lines(failed.out).size(), 2u) << failed;
  EXPECT_EQ(Fields(Lines(failed.out)[0])[0], "3");
  EXPECT_EQ(Fields(Lines(failed.out)[1])[0], "2");

  // An hour either way keeps the limits clear of the moment of sending: the later one leaves no
  // row, the earlier one all three.
  const int64_t now = std::time(nullptr);
  EXPECT_EQ(Lines(Run({"log", "--since", "@" + std::to_string(now + 3600)}).out).size(), 0u);
  EXPECT_EQ(Lines(Run({"log", "--since", "@" + std::to_string(now - 3600)}).out).size(), 3u);

  const CliRun json = Run({"log", "--failed", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json;
  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
  const QJsonArray rows = document.array();
  ASSERT_EQ(rows.size(), 2);
  // Newest first puts row 3 at index 0, so bob's row 2 is at index 1.
  const QJsonObject refused = rows[1].toObject();
  EXPECT_EQ(refused["id"].toInt(), 2);
  EXPECT_EQ(refused["recipient"].toString(), "bob@example.test");
  EXPECT_EQ(refused["result"].toString(), "refused");
  EXPECT_EQ(refused["source"].toString(), "command-line");
  // An e-mail recipient's message keeps the subject given with -s, unlike the fax number above,
  // whose subject is the number.
  EXPECT_EQ(refused["subject"].toString(), "Q4");
  EXPECT_TRUE(refused["copy_kept"].toBool());
  EXPECT_EQ(refused["sha256"].toString().size(), 64);
  // The password is in no row.
  EXPECT_EQ(json.out.find(cli_test::kPassword), std::string::npos);
  EXPECT_EQ(all.out.find(cli_test::kPassword), std::string::npos);
}

TEST_F(LogTest, ResendOfAFailedRowDeliversIt) {
  SendWithRefusal();
  if (HasFatalFailure() || IsSkipped()) return;
  // The gateway takes bob now.
  SmtpServer& accepting = Server();
  START_SMTP_SERVER_OR_SKIP(accepting);
  // This rewrites the settings and the account file but leaves the send log alone, so rows 2 and 3
  // are still there to be sent through the new server.
  UseGateway(accepting.Address());

  const CliRun run = Run({"resend", "2", "3"});
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run;
  // A resend adds rows instead of changing the old ones: after ids 1 to 3, the two new attempts
  // get 4 and 5, which makes five rows in the log.
  EXPECT_EQ(Fields(lines[0]), (std::vector<std::string>{"bob@example.test", "accepted", "4"}));
  EXPECT_EQ(Fields(lines[1]), (std::vector<std::string>{"0102", "accepted", "5"}));
  EXPECT_EQ(lines[2], "提交传真成功！");
  const std::vector<StoredMail> mails = accepting.Messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].toAddress, "bob@example.test");
  EXPECT_EQ(mails[0].subject, "Q4");
  std::string attached;
  // The fax is the part that carries a file name; parts without one are passed over.
  for (const StoredMailPart& part : mails[0].parts) {
    if (!part.fileName.empty()) attached = part.bytes;
  }
  EXPECT_EQ(attached, cli_test::ReadBytes(fax_));  // the very fax that failed
  const std::vector<sending::SendLogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].result, sending::SendResult::Accepted);
  EXPECT_EQ(rows[0].source, sending::SendSource::CommandLine);
}

// The gateway stops answering after the fax's final dot: send says "结果未知" (the row is
// "unknown"), and resend of that row refuses without --force, then sends with it.
TEST_F(LogTest, AnUnknownOutcomeIsSaidAndResendNeedsForce) {
  SmtpServer& stalled =
      Server({.user = cli_test::kUser, .password = cli_test::kPassword, .stallAfterDot = true});
  START_SMTP_SERVER_OR_SKIP(stalled);
  // The short timeouts let the child give up on the missing reply by itself, well before Finish
  // would kill it.
  UseGateway(stalled.Address(), "[smtp]\nconnect_timeout=3\ntransfer_timeout=3\n");
  const CliRun sent = Run({"send", "-t", "0101", FaxTiff("fax.tif")});
  EXPECT_EQ(sent.exitCode, 1) << sent;
  const std::vector<std::string> lines = Lines(sent.out);
  // The recipient's line, then the submission's closing line, which says the outcome is unknown.
  ASSERT_EQ(lines.size(), 2u) << sent;
  const std::vector<std::string> fields = Fields(lines[0]);
  ASSERT_GE(fields.size(), 3u) << lines[0];
  EXPECT_EQ(fields[1], "unknown");
  EXPECT_NE(lines[1].find("结果未知"), std::string::npos) << sent;
  // Neither output may call this a failure, since the gateway had the whole fax and may have
  // delivered it.
  EXPECT_EQ(sent.out.find("提交传真失败！"), std::string::npos) << sent;
  EXPECT_EQ(sent.err.find("提交传真失败！"), std::string::npos) << sent;

  SmtpServer& accepting = Server();
  START_SMTP_SERVER_OR_SKIP(accepting);
  UseGateway(accepting.Address());
  // The third field of a recipient's line is its log id, which is what resend takes.
  const CliRun refused = Run({"resend", fields[2]});
  EXPECT_EQ(refused.exitCode, 1) << refused;
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused;
  // The refusal has to come before the gateway is contacted, so not even a connection is allowed.
  EXPECT_EQ(accepting.Connections(), 0);

  const CliRun forced = Run({"resend", "--force", fields[2]});
  EXPECT_EQ(forced.exitCode, 0) << forced;
  EXPECT_EQ(accepting.Messages().size(), 1u);
}

TEST_F(LogTest, ResendRefusesUnknownRowsAndPrunedCopiesAndSendsNothing) {
  // With nothing sent yet there is no row 1 to find, and that is an error, not an empty success.
  const CliRun empty = Run({"resend", "1"});
  EXPECT_EQ(empty.exitCode, 1) << empty;

  SendWithRefusal();
  if (HasFatalFailure() || IsSkipped()) return;
  // Taken after the first submission, so any connection made by the refused resends would show as
  // a difference at the end.
  const int before = servers_[0]->Connections();
  // Row 2 could be sent, but the unknown 99 stops the whole command before anything goes out.
  const CliRun unknown = Run({"resend", "2", "99"});
  EXPECT_EQ(unknown.exitCode, 1) << unknown;
  EXPECT_NE(unknown.err.find("99"), std::string::npos) << unknown;
  EXPECT_EQ(unknown.out, "");

  // The kept copy is gone (pruned): the row cannot be sent again.
  const std::vector<sending::SendLogRow> rows = LogRows();
  ASSERT_FALSE(rows.empty());
  // rows[0] is the newest row, id 3, yet the resend below asks for row 2. That works because the
  // rows of one submission share a kept copy.
  fs::remove(rows[0].keptCopy);
  const CliRun pruned = Run({"resend", "2"});
  EXPECT_EQ(pruned.exitCode, 1) << pruned;
  EXPECT_NE(pruned.err.find("2"), std::string::npos) << pruned;
  EXPECT_EQ(servers_[0]->Connections(), before);
}

}  // namespace
