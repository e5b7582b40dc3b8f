// Several senders at once on one account: four varnel-fax processes and the editor's own
// submission in this process. Every recipient's row is in the log once, every message arrived
// once. And a send killed in the middle of a message leaves its row interrupted in a log that
// still opens.
#include <signal.h>

#include <QDeadlineTimer>
#include <QThread>
#include <set>
#include <thread>

#include "account/gateways.h"
#include "platform/message_box.h"
#include "send_fixture.h"
#include "sending/submit_fax.h"
#include "support/message_recorder.h"

namespace {

using cli_test::CliRun;
namespace fs = std::filesystem;

TEST_F(SendTest, FourProcessesAndTheEditorAtOnce) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  const std::string fax = FaxTiff("fax.tif");

  std::vector<std::unique_ptr<QProcess>> senders;
  std::set<std::string> expected;
  for (int p = 1; p <= 4; ++p) {
    const std::string a = "01000" + std::to_string(p) + "1", b = "01000" + std::to_string(p) + "2";
    expected.insert(a);
    expected.insert(b);
    senders.push_back(Start({"send", "-t", a + "," + b, fax}));
  }
  // The editor: its send dialog answered "发送" with two numbers of its own.
  MessageRecorder boxes;
  sending::SubmitContext dialog;
  dialog.ui.dialog = [](sending::SendDialogTexts& texts, const std::string&) {
    texts.recipients = "0100051,0100052";
    return 1;
  };
  expected.insert("0100051");
  expected.insert("0100052");
  std::thread editor([&] {
    account::Account found;
    ASSERT_EQ(account::GetMailAddress(found), 1);
    sending::SubmitFax(found, found.szFaxnumber, fax, dialog);
  });
  for (auto& sender : senders) {
    const CliRun run = Finish(*sender);
    EXPECT_EQ(run.exitCode, 0) << run;
  }
  editor.join();

  const std::vector<sending::SendLogRow> rows = LogRows();
  std::multiset<std::string> logged;
  std::set<int64_t> ids;
  int fromEditor = 0;
  for (const sending::SendLogRow& row : rows) {
    logged.insert(row.recipient);
    ids.insert(row.id);
    EXPECT_EQ(row.result, sending::SendResult::Accepted) << row.recipient;
    if (row.source == sending::SendSource::Editor) ++fromEditor;
  }
  EXPECT_EQ(logged, std::multiset<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(ids.size(), rows.size());
  EXPECT_EQ(fromEditor, 2);
  std::multiset<std::string> subjects;
  for (const StoredMail& mail : server.Messages()) subjects.insert(mail.subject);
  EXPECT_EQ(subjects, std::multiset<std::string>(expected.begin(), expected.end()));
}

class KilledSendTest : public SendTest, public ::testing::WithParamInterface<int> {};

TEST_P(KilledSendTest, LeavesTheRowInterrupted) {
  const int signalNumber = GetParam();
  SmtpServer& server =
      Server({.user = cli_test::kUser, .password = cli_test::kPassword, .stallInData = true});
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  cli_test::WriteBytes(Path("letter.ps"), cli_test::PostScriptPage());
  std::unique_ptr<QProcess> sender = Start({"send", "-t", "0101,0102", Path("letter.ps")});
  // Wait until the first message is being sent (its data under way, no reply coming).
  QDeadlineTimer deadline(120000);
  while (server.DataBegun() == 0 && !deadline.hasExpired() &&
         sender->state() != QProcess::NotRunning) {
    QThread::msleep(50);
  }
  ASSERT_EQ(server.DataBegun(), 1) << Finish(*sender);
  ASSERT_EQ(kill(static_cast<pid_t>(sender->processId()), signalNumber), 0);
  const CliRun killed = Finish(*sender);
  EXPECT_FALSE(killed.normalExit) << killed;
  EXPECT_EQ(cli_test::Lines(killed.out).size(), 0u) << killed;

  const CliRun log = Run({"log"});
  ASSERT_EQ(log.exitCode, 0) << log;
  const std::vector<std::string> lines = cli_test::Lines(log.out);
  ASSERT_EQ(lines.size(), 2u) << log;
  for (const std::string& line : lines) EXPECT_EQ(cli_test::Fields(line)[3], "interrupted");
  // The log still opens and reads cleanly in this process too, and the fax can go again.
  const std::vector<sending::SendLogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(fs::exists(rows[0].keptCopy));
  // Ended by SIGTERM, the process took its temporary folder (the converted fax) with it;
  // nothing can clean up after SIGKILL.
  if (signalNumber == SIGTERM) {
    EXPECT_TRUE(fs::is_empty(TempParent()));
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledSendTest, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGKILL ? "Kill" : "Term");
                         });

}  // namespace
