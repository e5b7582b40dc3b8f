// SubmitFax records every recipient in the send log: an editor-style send through the dialog,
// a command-line style send, each result kind, the password never in the file, a log that
// cannot be written, the machine-wide lock, a submitter killed in the middle of a message, and
// several processes and threads submitting at once. Real SMTP servers on loopback.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "platform/profile.h"
#include "sending/send_log_fixture.h"
#include "sending/submit_fax.h"
#include "support/message_recorder.h"
#include "support/smtp_server.h"

namespace {

using sending::RecipientOutcome;
using sending::SendLogRow;
using sending::SendResult;
using sending::SubmitResult;
using sendlog_test::ReadBytes;
using sendlog_test::Sql;

constexpr const char* kUser = "alice@varnel.example";
// ThePasswordIsInNoFileOfTheLog searches the log's raw bytes for this text, so it has to stay
// distinctive enough not to turn up by chance in another recorded value.
constexpr const char* kPassword = "pw-Log9!never-stored";
constexpr const char* kIntake = "intake@varnel.example";

// Fixture for submissions that are checked twice: by what the loopback server received and by what
// the log recorded. A test starts a server, points settings and account at it with UseGateway,
// fills `reply_` and calls Submit; afterwards it compares the summary, `told_` and Rows(). The
// plain members have no lock, so a test reads them only once the submitting thread has been
// joined.
class SubmitLogTest : public SendLogTest {
 protected:
  void SetUp() override {
    SendLogTest::SetUp();
    // Stands in for a user who confirms. It replaces every text with `reply_`, so with the dialog
    // shown the line handed to Submit has no effect; it counts only where showDialog is false.
    editor_.ui.dialog = [this](sending::SendDialogTexts& texts, const std::string&) {
      ++dialogs_;
      texts = reply_;
      return 1;
    };
    attachment_ = dir_.filePath("output.tif").toStdString();
    // Two pages, the number the rows must report. It is a real TIFF because the log records a page
    // count.
    sendlog_test::WriteFaxTiff(attachment_, 2);
  }

  // Creates a server but does not start it; START_SMTP_SERVER_OR_SKIP does that. Each one gets its
  // own folder by its position (mail0, mail1, ...), and as the vector holds pointers, a returned
  // reference stays valid when a test adds a second server.
  SmtpServer& Server(SmtpServerOptions options = {.user = kUser, .password = kPassword}) {
    servers_.push_back(std::make_unique<SmtpServer>(
        dir_.filePath(QString("mail%1").arg(servers_.size())).toStdString(), options));
    return *servers_.back();
  }

  // Order matters: the settings are written first, then the old account file is removed, so that
  // EnsureAccountFile builds a fresh one from the new settings, also when a test switches gateways
  // halfway. `server_` is remembered because Submit puts it into the account directly.
  void UseGateway(const std::string& server, const std::string& extra = "") {
    WriteSettings("[gateway1]\ndomain=@varnel.example\nserver=" + server + "\nmailbox=" + kIntake +
                  "\n" + extra);
    std::filesystem::remove(account::AccountFilePath());
    account::EnsureAccountFile();
    // A known stored line, so that a send which must leave it alone can be checked against "0109".
    platform::WriteProfileString(account::kFaxSection, account::kFaxWriteKey, "0109",
                                 account::AccountFilePath());
    server_ = server;
  }

  // SubmitFax on its own thread, as the program calls it.
  sending::SubmitSummary Submit(const std::string& line, sending::SubmitContext context = {},
                                const std::string& password = kPassword) {
    // The dialog is supplied even to command-line style contexts. A `dialogs_` of 0 then shows
    // that showDialog was obeyed, not that there was no dialog to open.
    context.ui = editor_.ui;
    // Overwrites any onOutcome the caller has set. A test that needs its own callback has to call
    // SubmitFax itself.
    context.onOutcome = [this](const RecipientOutcome& outcome) { told_.push_back(outcome); };
    sending::SubmitSummary summary;
    std::thread worker([&] {
      summary = sending::SubmitFax(account::Account{server_, kIntake, kUser, password, ""}, line,
                                   attachment_, context);
    });
    // The worker writes `summary` and refers to locals of this call, so it must be joined before
    // returning.
    worker.join();
    return summary;
  }

  // Opens the log anew on each call, so it shows what reached the file. A log that cannot be
  // opened reads as no rows.
  std::vector<SendLogRow> Rows() {
    std::unique_ptr<sending::SendLog> log = OpenLog();
    return log ? log->List() : std::vector<SendLogRow>{};
  }

  MessageRecorder messages_;
  // The editor's context: its dialog answers `reply_`.
  sending::SubmitContext editor_;
  sending::SendDialogTexts reply_;
  int dialogs_ = 0;
  // Keeps the servers alive until the test ends, since tests hold plain references to them.
  std::vector<std::unique_ptr<SmtpServer>> servers_;
  std::string server_, attachment_;
  // Outcomes in the order they were reported, oldest first, which is the reverse of Rows(). They
  // pile up over several submissions unless the test clears them.
  std::vector<RecipientOutcome> told_;
};

TEST_F(SubmitLogTest, AnEditorSendRecordsEveryRecipientWithTheFaxAndAKeptCopy) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  // The number is typed with hyphens and must be recorded without them: 010-1234-5678 becomes
  // 01012345678.
  reply_ = {"010-1234-5678, bob@example.org", "月度报表", "请查收"};
  // Taken in whole seconds before the submission, so a row written within the same second still
  // satisfies the >= check below.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const sending::SubmitSummary summary = Submit("0109");

  EXPECT_EQ(summary.result, SubmitResult::Sent);
  EXPECT_EQ(summary.message, "提交传真成功！");
  EXPECT_EQ(summary.logError, "");
  EXPECT_EQ(server.Messages().size(), 2u);
  // Size and digest are worked out here from the file itself, independently of the log, and then
  // compared with the rows.
  const std::string bytes = ReadBytes(attachment_);
  const std::string digest =
      QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
          .toHex()
          .toStdString();

  const std::vector<SendLogRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // Newest first; the two share their time, so the later id comes first.
  EXPECT_EQ(rows[0].recipient, "bob@example.org");
  EXPECT_EQ(rows[1].recipient, "01012345678");
  for (const SendLogRow& row : rows) {
    SCOPED_TRACE(row.recipient);
    EXPECT_EQ(row.source, sending::SendSource::Editor);
    EXPECT_EQ(row.result, SendResult::Accepted);
    EXPECT_EQ(row.server, server.Address());
    EXPECT_EQ(row.mailbox, kIntake);
    // The subject the message carried: a fax number's message carries the number.
    EXPECT_EQ(row.subject, row.recipient == "01012345678" ? "01012345678" : "月度报表");
    EXPECT_EQ(row.typedSubject, "月度报表");
    EXPECT_EQ(row.message, "请查收");
    EXPECT_EQ(row.reply, "");
    EXPECT_EQ(row.fileName, "output.tif");
    EXPECT_EQ(row.pages, 2);
    EXPECT_EQ(row.size, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(row.sha256, digest);
    EXPECT_GE(row.time, before);
    EXPECT_TRUE(row.copyKept);
    // The kept copy is named by the digest of its content, so both recipients of this fax point to
    // the same file.
    EXPECT_EQ(row.keptCopy, dataHome_ + "/varnel/sent/" + digest + ".tif");
    EXPECT_EQ(row.submission, rows[0].submission);
  }
  EXPECT_EQ(ReadBytes(rows[0].keptCopy), bytes);
  // The caller heard each outcome in order, with the rows' ids.
  ASSERT_EQ(told_.size(), 2u);
  // `told_` runs oldest first and `rows` newest first, so the first outcome belongs to rows[1] and
  // the second to rows[0].
  EXPECT_EQ(told_[0].recipient, "01012345678");
  EXPECT_EQ(told_[0].logId, rows[1].id);
  EXPECT_EQ(told_[1].logId, rows[0].id);
  EXPECT_EQ(told_[1].result, SendResult::Accepted);
}

// Four recipients, the second refused: one accepted, one refused, two never tried. All four must
// still have a row, so the log shows who did not get the fax.
TEST_F(SubmitLogTest, ARefusalIsRecordedWithTheReplyAndTheRestAsNotAttempted) {
  SmtpServer& server =
      Server({.user = kUser, .password = kPassword, .refuseRecipient = "refused@example.org"});
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  reply_ = {"0101 refused@example.org 0102 0103", "", ""};
  const sending::SubmitSummary summary = Submit("");

  EXPECT_EQ(summary.result, SubmitResult::Failed);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"提交传真失败！"});
  std::map<std::string, SendLogRow> rows;
  // Keyed by recipient so the checks don't depend on row order; this works because no recipient
  // occurs twice in the line.
  for (const SendLogRow& row : Rows()) rows[row.recipient] = row;
  // Must come before the lookups below: operator[] would quietly insert a default row for a
  // missing recipient.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows["0101"].result, SendResult::Accepted);
  EXPECT_EQ(rows["refused@example.org"].result, SendResult::Refused);
  EXPECT_NE(rows["refused@example.org"].reply.find("550"), std::string::npos)
      << rows["refused@example.org"].reply;
  EXPECT_EQ(rows["0102"].result, SendResult::NotAttempted);
  EXPECT_EQ(rows["0103"].result, SendResult::NotAttempted);

  // Cut down to recipient and result so that the whole sequence, order included, is compared at
  // once.
  std::vector<std::pair<std::string, SendResult>> told;
  for (const RecipientOutcome& outcome : told_)
    told.emplace_back(outcome.recipient, outcome.result);
  EXPECT_EQ(told, (std::vector<std::pair<std::string, SendResult>>{
                      {"0101", SendResult::Accepted},
                      {"refused@example.org", SendResult::Refused},
                      {"0102", SendResult::NotAttempted},
                      {"0103", SendResult::NotAttempted}}));
  // The caller hears the same server reply that the row keeps.
  EXPECT_EQ(told_[1].reply, rows["refused@example.org"].reply);
}

// A stop leaves the remaining recipient as Interrupted, unlike a refusal, which leaves the rest as
// NotAttempted.
TEST_F(SubmitLogTest, AStopRequestInterruptsTheRemainingRecipients) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  reply_ = {"0101 0102", "", ""};
  // Asked to stop once the first message was accepted.
  std::atomic<bool> stop{false};
  // Goes to SubmitFax directly because Submit would replace the onOutcome that raises the flag.
  sending::SubmitContext context = editor_;
  context.stop = &stop;
  context.onOutcome = [&stop, this](const RecipientOutcome& outcome) {
    told_.push_back(outcome);
    // Raised from inside the first outcome, so the flag is set before the second recipient's turn
    // without relying on timing. The second outcome sets it again, which changes nothing.
    stop = true;
  };
  sending::SubmitSummary summary;
  std::thread worker([&] {
    summary = sending::SubmitFax(account::Account{server_, kIntake, kUser, kPassword, ""}, "",
                                 attachment_, context);
  });
  // The worker uses `stop`, `context` and `summary` of this scope, so nothing is checked before it
  // has ended.
  worker.join();

  EXPECT_EQ(summary.result, SubmitResult::Failed);
  EXPECT_EQ(server.Messages().size(), 1u);
  ASSERT_EQ(told_.size(), 2u);
  EXPECT_EQ(told_[1].result, SendResult::Interrupted);
  const std::vector<SendLogRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].result, SendResult::Interrupted);
  EXPECT_EQ(rows[1].result, SendResult::Accepted);
}

TEST_F(SubmitLogTest, ACommandLineSendShowsNoDialogNoBoxAndKeepsTheStoredLine) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  sending::SubmitContext context;
  context.source = sending::SendSource::CommandLine;
  // With no dialog, the line given to Submit is the recipient list, and subject and body come from
  // the context.
  context.showDialog = false;
  context.showMessages = false;
  context.subject = "发票";
  context.body = "见附件";
  const sending::SubmitSummary summary = Submit("0101,bob@example.org", context);

  EXPECT_EQ(summary.result, SubmitResult::Sent);
  EXPECT_EQ(summary.message, "提交传真成功！");
  EXPECT_EQ(dialogs_, 0);
  EXPECT_TRUE(messages_.Texts().empty());
  EXPECT_EQ(platform::GetProfileString(account::kFaxSection, account::kFaxReadKey, "",
                                       account::AccountFilePath()),
            "0109");
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 2u);
  // Only the second mail is checked for the typed subject: the first goes to a fax number and
  // carries that number as its subject.
  EXPECT_EQ(mails[1].subject, "发票");
  for (const SendLogRow& row : Rows()) {
    EXPECT_EQ(row.source, sending::SendSource::CommandLine);
    EXPECT_EQ(row.subject, row.recipient == "0101" ? "0101" : "发票");
    EXPECT_EQ(row.typedSubject, "发票");
  }

  // Failures before any message: told in the summary, nothing recorded.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"0101 bob",
       "接收人无效：bob（既不是传真号码也不是邮件地址：号码只能由数字组成，邮件地址要有“@”）"},
      {" , ", ""}};
  // "0101 bob" fails as a whole although 0101 is valid, because the line is checked before
  // anything is sent. " , " holds only separators: it counts as Failed, but with an empty message.
  for (const auto& [line, message] : refusals) {
    SCOPED_TRACE(line);
    const sending::SubmitSummary refused = Submit(line, context);
    EXPECT_EQ(refused.result, SubmitResult::Failed);
    EXPECT_EQ(refused.message, message);
  }
  // Removed last, as the sends above need the file. The general failure text stays the same and
  // the detail names the file.
  std::filesystem::remove(attachment_);
  const sending::SubmitSummary missing = Submit("0101", context);
  EXPECT_EQ(missing.result, SubmitResult::Failed);
  EXPECT_EQ(missing.message, "提交传真失败！");
  EXPECT_NE(missing.detail.find("output.tif"), std::string::npos);
  EXPECT_TRUE(messages_.Texts().empty());
  // Still the two rows of the successful send; the three failed calls added none.
  EXPECT_EQ(Rows().size(), 2u);
}

// Accepted and refused sends, a refused login among them: the clear password is in none of
// the log's files.
TEST_F(SubmitLogTest, ThePasswordIsInNoFileOfTheLog) {
  SmtpServer& server =
      Server({.user = kUser, .password = kPassword, .refuseRecipient = "no@example.org"});
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  reply_ = {"0101 no@example.org", "", ""};
  Submit("");
  // Expects a different password than the one Submit passes, so this submission fails at the login
  // and adds the third row.
  SmtpServer& strict = Server({.user = kUser, .password = "another"});
  START_SMTP_SERVER_OR_SKIP(strict);
  UseGateway(strict.Address());
  reply_ = {"0102", "", ""};
  Submit("");

  const std::vector<SendLogRow> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].result, SendResult::Refused);  // the login was refused
  // SQLite may hold recent rows in the write-ahead log until a checkpoint moves them, so searching
  // the main file alone could miss something already written.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string bytes = ReadBytes(logPath_ + suffix);
    EXPECT_EQ(bytes.find(kPassword), std::string::npos) << suffix;
  }
}

// The connection breaks after the message's final dot: the gateway may hold the fax, so the
// row says "结果未知" (not refused), the box says so, and the rest are not attempted.
TEST_F(SubmitLogTest, AMessageWhoseAnswerNeverCameIsRecordedAsUnknown) {
  // Two ways to lose the answer: a stalled server is given up on by timeout, a dropped connection
  // is noticed at once. Both must end as Unknown.
  for (const bool stall : {true, false}) {
    SCOPED_TRACE(stall ? "stalls after the dot" : "drops after the dot");
    SmtpServer& server = Server({.stallAfterDot = stall, .dropAfterDot = !stall});
    START_SMTP_SERVER_OR_SKIP(server);
    // Short timeouts keep the stalled pass to seconds.
    UseGateway(server.Address(), "[smtp]\nconnect_timeout=3\ntransfer_timeout=3\n");
    reply_ = {"0101 0102", "", ""};
    // Both passes share one fixture, so boxes and outcomes of the first must not count in the
    // second.
    messages_.Clear();
    told_.clear();
    const sending::SubmitSummary summary = Submit("");

    EXPECT_EQ(summary.result, SubmitResult::Failed);
    EXPECT_TRUE(summary.outcomeUnknown);
    EXPECT_EQ(summary.message, sending::kUnknownOutcomeMessage);
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{sending::kUnknownOutcomeMessage});
    EXPECT_EQ(server.Messages().size(), 1u);  // it did arrive
    ASSERT_EQ(told_.size(), 2u);
    EXPECT_EQ(told_[0].result, SendResult::Unknown);
    EXPECT_EQ(told_[1].result, SendResult::NotAttempted);
    // Read by id rather than with Rows(), because in the second pass the log also holds the two
    // rows of the first.
    const std::vector<SendLogRow> rows = OpenLog()->Read({told_[0].logId, told_[1].logId});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].result, SendResult::Unknown);
    // Checks the word stored in the file as well as the value the reader turns it into, since
    // existing logs depend on that word.
    EXPECT_EQ(
        Sql(logPath_, "SELECT result FROM sends WHERE id = " + std::to_string(told_[0].logId)),
        "unknown");
    EXPECT_EQ(sending::ResultText(rows[0].result), std::string("结果未知"));
    EXPECT_EQ(rows[1].result, SendResult::NotAttempted);
  }
}

TEST_F(SubmitLogTest, ALogThatCannotBeOpenedStopsNoFax) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  reply_ = {"0101", "", ""};
  sending::SubmitContext context;
  const std::string notAFolder = dir_.filePath("plain-file").toStdString();
  // A plain file where a folder is needed makes the open fail for any user, which taking away
  // permissions would not do for root.
  sendlog_test::WriteBytes(notAFolder, "x");
  context.logPath = notAFolder + "/sent.db";  // its folder cannot be made
  const sending::SubmitSummary summary = Submit("", context);
  EXPECT_EQ(summary.result, SubmitResult::Sent);
  EXPECT_FALSE(summary.logError.empty());
  EXPECT_EQ(server.Messages().size(), 1u);
  ASSERT_EQ(told_.size(), 1u);
  // An id of 0 means that no row was recorded for this outcome.
  EXPECT_EQ(told_[0].logId, 0);
}

// Another program holds the log locked (an open write transaction): the fax still goes after
// a short wait (not the old 30 s), and the summary says its rows could not be recorded.
TEST_F(SubmitLogTest, ALockedLogCostsAShortWaitAndIsReported) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  reply_ = {"0101 0102", "", ""};
  // Opens and closes the log once so that the file and its tables exist before the lock is taken;
  // the submission then meets a locked log, not a missing one.
  OpenLog().reset();
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(logPath_.c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything, and holds it
  // until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const auto start = std::chrono::steady_clock::now();
  const sending::SubmitSummary summary = Submit("");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Released before any check, so that a failing ASSERT cannot leave the lock in place and Rows()
  // can open the log freely.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  EXPECT_EQ(summary.result, SubmitResult::Sent);
  EXPECT_EQ(server.Messages().size(), 2u);
  // A generous bound for slow machines, yet low enough that a single 30 s wait would fail it.
  EXPECT_LT(seconds, 15.0);
  // The error must contain the word for "locked", so the user learns the cause.
  EXPECT_NE(summary.logError.find("锁定"), std::string::npos) << summary.logError;
  ASSERT_EQ(told_.size(), 2u);
  EXPECT_EQ(told_[0].logId, 0);
  EXPECT_TRUE(Rows().empty());
}

// A caller that has the log open already (a fax server's job) hands it over: the rows go into
// that log, not into the default one, and the log stays the caller's, open and usable, also
// when another program holds it locked and the submission gives up recording.
TEST_F(SubmitLogTest, ASubmissionRecordsInTheLogItIsGivenAndLeavesItOpen) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  reply_ = {"0101 0102", "", ""};
  const std::string otherPath = dataHome_ + "/server/sent.db";
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "free");
    // Each pass starts with an empty log; otherwise the two rows of the free pass would be counted
    // in the locked one.
    std::filesystem::remove_all(dataHome_ + "/server");
    std::string error;
    std::unique_ptr<sending::SendLog> given = sending::SendLog::Open(otherPath, error);
    ASSERT_TRUE(given) << error;
    sqlite3* holder = nullptr;
    if (locked) {
      ASSERT_EQ(sqlite3_open(otherPath.c_str(), &holder), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sending::SubmitContext context;
    // Only a borrowed pointer: `given` stays the owner and must outlive the submission.
    context.log = given.get();
    const sending::SubmitSummary summary = Submit("", context);
    if (holder) {
      // The lock must go before `given` is used again below.
      sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    }

    EXPECT_EQ(summary.result, SubmitResult::Sent);
    EXPECT_EQ(summary.logError.empty(), !locked) << summary.logError;
    // Reads through the same handle that was lent out, which works only if the submission left it
    // open.
    const std::vector<SendLogRow> rows = given->List();
    ASSERT_EQ(rows.size(), locked ? 0u : 2u);
    for (const SendLogRow& row : rows) EXPECT_EQ(row.result, SendResult::Accepted);
    // The default log must stay empty in both passes.
    EXPECT_TRUE(Rows().empty());
  }
  // Two recipients in each of two passes: the locked log cost rows, not faxes.
  EXPECT_EQ(server.Messages().size(), 4u);
}

// Another process's submission (its flock on the lock file) keeps this one from mailing until
// it ends, and the editor sees it as running.
TEST_F(SubmitLogTest, ASubmissionWaitsForTheMachineWideLock) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  reply_ = {"0101", "", ""};
  EXPECT_FALSE(sending::SubmissionRunning());
  // Nothing has been submitted yet, so the folder may not exist, and O_CREAT makes the file only.
  std::filesystem::create_directories(dataHome_ + "/varnel");
  const int fd = ::open(sending::SubmissionLockPath().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // its own open file: it conflicts like another process
  EXPECT_TRUE(sending::SubmissionRunning());

  std::atomic<bool> done{false};
  // Started by hand rather than through Submit, which would join the worker and so never return
  // while the lock is held.
  std::thread worker([&] {
    sending::SubmitFax(account::Account{server_, kIntake, kUser, kPassword, ""}, "", attachment_,
                       editor_);
    done = true;
  });
  // Gives a submission that ignored the lock time to show itself, by finishing or by connecting.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(server.Connections(), 0);
  ::close(fd);  // the other submission ends
  // Closing the only descriptor of that open file dropped its flock, so the worker can now go on
  // and finish.
  worker.join();
  EXPECT_EQ(server.Messages().size(), 1u);
  EXPECT_FALSE(sending::SubmissionRunning());
}

// A command-line send killed while its message is under way: its row is pending while it
// runs, interrupted afterwards; the file opens cleanly and the next submission gets the lock.
TEST_F(SubmitLogTest, ASubmitterKilledMidMessageLeavesAnInterruptedRowAndACleanFile) {
  // This server never answers, which keeps the child in the middle of its first message. The 600 s
  // timeouts are longer than the wait below, so the child cannot give up by itself first.
  SmtpServer& stalled = Server({.stall = true});
  START_SMTP_SERVER_OR_SKIP(stalled);
  UseGateway(stalled.Address(), "[smtp]\nconnect_timeout=600\ntransfer_timeout=600\n");
  std::unique_ptr<QProcess> child = Child("submit", {{"VARNEL_CHILD_SERVER", stalled.Address()},
                                                     {"VARNEL_CHILD_MAILBOX", kIntake},
                                                     {"VARNEL_CHILD_USER", kUser},
                                                     {"VARNEL_CHILD_PASSWORD", kPassword},
                                                     {"VARNEL_CHILD_LINE", "0101 0102"},
                                                     {"VARNEL_CHILD_FILE", attachment_}});
  // Waits (a deadline for failures, not a timing check) for the child's rows and connection.
  bool pending = false;
  // At most 1200 rounds of 100 ms, about two minutes.
  for (int i = 0; i < 1200 && !pending; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The existence check comes first so that the query runs only once the child has made the
    // file. Both rows are pending before any mail is accepted, and the connection shows that
    // sending has begun.
    pending = std::filesystem::exists(logPath_) &&
              Sql(logPath_, "SELECT count(*) FROM sends WHERE result = 'pending'") == "2" &&
              stalled.Connections() > 0;
  }
  ASSERT_TRUE(pending);
  EXPECT_TRUE(sending::SubmissionRunning());
  {
    // Reading the log from another process must not mark the rows of a living submitter as
    // interrupted.
    const std::vector<SendLogRow> running = Rows();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].result, SendResult::Pending);  // its process still runs
  }
  ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
  // SIGKILL cannot be caught, so the child runs no cleanup of its own. Waiting for its end makes
  // sure that the system has released its locks before the checks.
  ASSERT_TRUE(child->waitForFinished(60000));

  EXPECT_EQ(Sql(logPath_, "PRAGMA integrity_check"), "ok");
  const std::vector<SendLogRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // Both recipients count as interrupted, the one under way and the one still waiting.
  for (const SendLogRow& row : rows) EXPECT_EQ(row.result, SendResult::Interrupted);
  EXPECT_FALSE(sending::SubmissionRunning());

  SmtpServer& working = Server();
  START_SMTP_SERVER_OR_SKIP(working);
  UseGateway(working.Address());
  reply_ = {"0103", "", ""};
  EXPECT_EQ(Submit("").result, SubmitResult::Sent);
  // The two interrupted rows stay and the new send adds the third.
  EXPECT_EQ(Rows().size(), 3u);
}

// Three command-line processes and two submissions of this process at once: all messages go
// out one submission at a time, every recipient has exactly one accepted row.
TEST_F(SubmitLogTest, ProcessesAndTheEditorSubmittingAtOnceRecordEveryRowOnce) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  std::vector<std::unique_ptr<QProcess>> children;
  for (int p = 0; p < 3; ++p) {
    // The first two digits name the submission: child 0 sends to 001 002 003, child 2 to 021 022
    // 023. The two threads use 09 and 08, so each message can be traced to its sender.
    const std::string line =
        "0" + std::to_string(p) + "1 0" + std::to_string(p) + "2 0" + std::to_string(p) + "3";
    children.push_back(Child("submit", {{"VARNEL_CHILD_SERVER", server.Address()},
                                        {"VARNEL_CHILD_MAILBOX", kIntake},
                                        {"VARNEL_CHILD_USER", kUser},
                                        {"VARNEL_CHILD_PASSWORD", kPassword},
                                        {"VARNEL_CHILD_LINE", line},
                                        {"VARNEL_CHILD_FILE", attachment_}}));
  }
  reply_ = {"091 092 093", "", ""};
  std::thread editor([&] {
    sending::SubmitFax(account::Account{server_, kIntake, kUser, kPassword, ""}, "", attachment_,
                       editor_);
  });
  // Runs beside the editor thread in the same process, so waiting is tested between threads as
  // well as between processes. It shows no dialog, so `reply_` is used by the editor thread alone.
  std::thread script([&] {
    sending::SubmitContext context;
    context.source = sending::SendSource::CommandLine;
    context.showDialog = false;
    context.showMessages = false;
    sending::SubmitFax(account::Account{server_, kIntake, kUser, kPassword, ""}, "081 082 083",
                       attachment_, context);
  });
  editor.join();
  script.join();
  for (auto& child : children) {
    // Five minutes is a limit for a hung child, not an expected duration; each child also waits
    // for the submissions ahead of it.
    ASSERT_TRUE(child->waitForFinished(300000));
    EXPECT_EQ(child->exitCode(), 0);
  }

  const std::vector<SendLogRow> rows = Rows();
  std::map<std::string, int> accepted;
  std::map<std::string, std::vector<int64_t>> bySubmission;
  for (const SendLogRow& row : rows) {
    if (row.result == SendResult::Accepted) ++accepted[row.recipient];
    bySubmission[row.submission].push_back(row.id);
  }
  // Five submissions of three recipients each. With the check for one accepted row per number,
  // this leaves no room for duplicates or rows with another result.
  EXPECT_EQ(rows.size(), 15u);
  EXPECT_EQ(bySubmission.size(), 5u);
  for (const char* prefix : {"00", "01", "02", "08", "09"}) {
    for (int i = 1; i <= 3; ++i) {
      // A number without an accepted row reads as 0 here and is reported as a failure by its name.
      EXPECT_EQ(accepted[prefix + std::to_string(i)], 1) << prefix << i;
    }
  }
  // One at a time: the messages of a submission arrived together.
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 15u);
  // Steps through the mails in threes and compares prefixes only within a group, because which
  // submission goes first is not fixed. The size asserted above keeps i + 2 in range.
  for (size_t i = 0; i < mails.size(); i += 3) {
    EXPECT_EQ(mails[i].subject.substr(0, 2), mails[i + 1].subject.substr(0, 2));
    EXPECT_EQ(mails[i].subject.substr(0, 2), mails[i + 2].subject.substr(0, 2));
  }
  EXPECT_EQ(Sql(logPath_, "PRAGMA integrity_check"), "ok");
}

TEST_F(SubmitLogTest, ASubmissionPrunesOldCopiesBySettingsAndKeepsTheirRows) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address(), "[sendlog]\nkeep_days=30\n");
  reply_ = {"0101", "", ""};
  ASSERT_EQ(Submit("").result, SubmitResult::Sent);
  // Remembered now, while the copy still exists, so that the file can be looked for after the
  // pruning.
  const std::string oldCopy = Rows()[0].keptCopy;
  ASSERT_TRUE(std::filesystem::exists(oldCopy));
  // Moves the first send 40 days back, past the 30 days of keep_days, instead of waiting or
  // changing the clock.
  Sql(logPath_, "UPDATE sends SET time = time - 40 * 86400");

  // Different content gives a different digest and so a copy of its own. The same fax again would
  // share the old copy's path, and the two could not be told apart.
  sendlog_test::WriteFaxTiff(attachment_, 1, 9);  // another fax
  reply_ = {"0102", "", ""};
  // This second submission is what prunes; nothing else in the test asks for it.
  ASSERT_EQ(Submit("").result, SubmitResult::Sent);
  const std::vector<SendLogRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].copyKept);
  EXPECT_TRUE(std::filesystem::exists(rows[0].keptCopy));
  // The old row remains as a record of the send, but no longer claims a copy.
  EXPECT_FALSE(rows[1].copyKept);
  EXPECT_FALSE(std::filesystem::exists(oldCopy));
}

}  // namespace
