// The send log file on its own: opening and refusing files, listing and filters, rows of
// processes that ended, writers in several threads and processes at once, the kept copies and
// their pruning, and resend planning.
#include "sending/send_log.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "sending/send_log_fixture.h"

namespace {

using sending::SendLog;
using sending::SendLogRow;
using sending::SendResult;
using sendlog_test::ReadBytes;
using sendlog_test::Sql;
using sendlog_test::WriteBytes;
using sendlog_test::WriteFaxTiff;

int ModeOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

sending::SubmissionRecord Record(const std::string& subject = "报表",
                                 const std::string& keptCopy = "") {
  sending::SubmissionRecord record;
  record.source = sending::SendSource::Editor;
  record.server = "127.0.0.1:2525";
  record.mailbox = "intake@varnel.example";
  record.subject = subject;
  record.file = {"output.tif", 1, 1234, std::string(64, 'b')};
  record.keptCopy = keptCopy;
  return record;
}

std::vector<int64_t> Ids(const std::vector<SendLogRow>& rows) {
  std::vector<int64_t> ids;
  for (const SendLogRow& row : rows) ids.push_back(row.id);
  return ids;
}

TEST_F(SendLogTest, ANewLogIsAPrivateWalFileWithAVersionedSchema) {
  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(ModeOf(logPath_), 0600);
  EXPECT_EQ(ModeOf(dataHome_ + "/varnel"), 0700);
  EXPECT_EQ(Sql(logPath_, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Sql(logPath_, "PRAGMA user_version"), "5");
  std::string error;
  ASSERT_EQ(log->AddPending(Record(), {"0101"}, error).size(), 1u) << error;
  log.reset();
  // Opened again, the row is there and nothing is created twice.
  log = OpenLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->List().size(), 1u);
  EXPECT_EQ(ModeOf(logPath_ + "-wal"), 0600);
}

// A damaged log is moved aside whole (its journal files too) and a new one starts, which
// says so once; the next opening is quiet.
TEST_F(SendLogTest, ADamagedLogIsMovedAsideAndANewOneStartsOnce) {
  // A log of 300 rows, so truncating it cuts pages its tables point at.
  const auto writeRows = [this] {
    std::unique_ptr<SendLog> log = OpenLog();
    std::string error;
    std::vector<std::string> recipients(300, std::string(40, '7'));
    ASSERT_EQ(log->AddPending(Record(), recipients, error).size(), 300u) << error;
    Sql(logPath_, "PRAGMA wal_checkpoint(TRUNCATE)");
  };
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> damage;
  };
  const Case cases[] = {
      {"truncated",
       [](const std::string& path) {
         std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
       }},
      {"truncated to a few bytes",
       [](const std::string& path) { std::filesystem::resize_file(path, 50); }},
      {"overwritten with junk",
       [](const std::string& path) { WriteBytes(path, std::string(8192, 'x')); }},
      {"written by a newer program",
       [](const std::string& path) { Sql(path, "PRAGMA user_version = 99"); }},
      {"a symbolic link",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_symlink(path + ".elsewhere", path);
       }},
      {"a folder",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dataHome_ + "/varnel");
    writeRows();
    if (HasFatalFailure()) return;
    c.damage(logPath_);
    std::string error;
    std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
    ASSERT_TRUE(log) << error;
    EXPECT_NE(log->Notice().find("已损坏"), std::string::npos) << log->Notice();
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dataHome_ + "/varnel")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("sent.db.damaged-", 0) == 0) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(log->Notice().find(aside[0]), std::string::npos) << log->Notice();
    EXPECT_TRUE(log->List().empty());  // a new log, and it records
    ASSERT_EQ(log->AddPending(Record(), {"0101"}, error).size(), 1u) << error;
    log.reset();
    log = OpenLog();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->Notice(), "");
    EXPECT_EQ(log->List().size(), 1u);
  }
}

TEST_F(SendLogTest, FilesThatCannotHoldALogAreRefusedWithAReason) {
  for (const std::string& path :
       {std::string(), dir_.filePath("plain-file").toStdString() + "/sent.db"}) {
    WriteBytes(dir_.filePath("plain-file").toStdString(), "x");
    std::string error;
    EXPECT_FALSE(SendLog::Open(path, error)) << path;
    EXPECT_FALSE(error.empty());
  }
}

// A log made read-only (0400) is made private and writable again before it is opened: the
// first send's rows are not lost.
TEST_F(SendLogTest, AReadOnlyLogIsWritableAgainForTheFirstSend) {
  OpenLog().reset();
  ASSERT_EQ(::chmod(logPath_.c_str(), 0400), 0);
  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  std::string error;
  const std::vector<int64_t> ids = log->AddPending(Record(), {"0101"}, error);
  ASSERT_EQ(ids.size(), 1u) << error;
  EXPECT_TRUE(log->SetResult(ids[0], SendResult::Accepted, "", error)) << error;
  EXPECT_EQ(ModeOf(logPath_), 0600);
  EXPECT_EQ(log->Notice(), "");
}

TEST_F(SendLogTest, ListsNewestFirstAndFiltersFailedRowsAndTime) {
  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  std::string error;
  const std::vector<int64_t> ids = log->AddPending(Record(), {"a", "b", "c", "d", "e"}, error);
  ASSERT_EQ(ids.size(), 5u) << error;
  const SendResult results[] = {SendResult::Accepted, SendResult::Refused, SendResult::NotAttempted,
                                SendResult::Interrupted, SendResult::Accepted};
  for (size_t i = 0; i < 5; ++i) ASSERT_TRUE(log->SetResult(ids[i], results[i], "", error));
  // a is oldest (day 100), then b..e one day later each; d and e share a second.
  const int64_t times[] = {100, 200, 300, 400, 400};
  for (size_t i = 0; i < 5; ++i) {
    Sql(logPath_, "UPDATE sends SET time = " + std::to_string(times[i] * 86400) +
                      " WHERE id = " + std::to_string(ids[i]));
  }

  EXPECT_EQ(Ids(log->List()), (std::vector<int64_t>{ids[4], ids[3], ids[2], ids[1], ids[0]}));
  EXPECT_EQ(Ids(log->List({.failedOnly = true, .since = {}})),
            (std::vector<int64_t>{ids[3], ids[2], ids[1]}));
  EXPECT_EQ(Ids(log->List({.since = 300 * 86400})), (std::vector<int64_t>{ids[4], ids[3], ids[2]}));
  EXPECT_EQ(Ids(log->List({.failedOnly = true, .since = 300 * 86400})),
            (std::vector<int64_t>{ids[3], ids[2]}));
  EXPECT_EQ(Ids(log->List({.failedOnly = false, .since = {}, .limit = 2})),
            (std::vector<int64_t>{ids[4], ids[3]}));

  // Read keeps the order asked for and leaves unknown ids out.
  EXPECT_EQ(Ids(log->Read({ids[2], 9999, ids[0]})), (std::vector<int64_t>{ids[2], ids[0]}));
  const std::vector<SendLogRow> one = log->Read({ids[1]});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].recipient, "b");
  EXPECT_EQ(one[0].result, SendResult::Refused);
  EXPECT_EQ(one[0].subject, "报表");
  EXPECT_EQ(one[0].server, "127.0.0.1:2525");
  EXPECT_EQ(one[0].mailbox, "intake@varnel.example");
  EXPECT_EQ(one[0].source, sending::SendSource::Editor);
  EXPECT_EQ(one[0].size, 1234);
}

TEST_F(SendLogTest, PendingRowsOfAnEndedProcessReadAsInterruptedOwnOnesStayPending) {
  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  std::string error;
  const std::vector<int64_t> own = log->AddPending(Record(), {"own"}, error);
  ASSERT_EQ(own.size(), 1u) << error;

  std::unique_ptr<QProcess> child = Child("pending", {{"VARNEL_CHILD_LOG", logPath_}});
  ASSERT_TRUE(child->waitForFinished(120000));
  ASSERT_EQ(child->exitCode(), 0);

  std::map<std::string, SendResult> results;
  for (const SendLogRow& row : log->List()) results[row.recipient] = row.result;
  EXPECT_EQ(results, (std::map<std::string, SendResult>{{"own", SendResult::Pending},
                                                        {"0101", SendResult::Interrupted},
                                                        {"0102", SendResult::Interrupted}}));
  EXPECT_EQ(Sql(logPath_, "SELECT count(*) FROM sends WHERE result = 'interrupted'"), "2");
}

// Four threads and three processes write rows at once, each row its own transaction: every
// row arrives once.
TEST_F(SendLogTest, WritersInThreadsAndProcessesAtOnceLoseAndDoubleNoRow) {
  constexpr int kRows = 40;
  { ASSERT_TRUE(OpenLog()); }  // the file exists before the writers race
  std::vector<std::unique_ptr<QProcess>> children;
  for (int p = 0; p < 3; ++p) {
    children.push_back(Child("rows", {{"VARNEL_CHILD_LOG", logPath_},
                                      {"VARNEL_CHILD_TAG", "process" + std::to_string(p)},
                                      {"VARNEL_CHILD_COUNT", std::to_string(kRows)}}));
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t, &failures] {
      std::string error;
      std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
      if (!log) {
        ++failures;
        return;
      }
      for (int i = 0; i < kRows; ++i) {
        const std::string name = "thread" + std::to_string(t) + "-" + std::to_string(i);
        const std::vector<int64_t> ids = log->AddPending(Record(), {name}, error);
        if (ids.size() != 1 || !log->SetResult(ids[0], SendResult::Accepted, "", error)) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (auto& child : children) {
    ASSERT_TRUE(child->waitForFinished(180000));
    EXPECT_EQ(child->exitCode(), 0);
  }
  EXPECT_EQ(failures.load(), 0);

  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  const std::vector<SendLogRow> rows = log->List();
  std::multiset<std::string> names;
  for (const SendLogRow& row : rows) {
    names.insert(row.recipient);
    EXPECT_EQ(row.result, SendResult::Accepted) << row.recipient;
  }
  EXPECT_EQ(rows.size(), 7u * kRows);
  for (const char* writer :
       {"thread0", "thread1", "thread2", "thread3", "process0", "process1", "process2"}) {
    for (int i = 0; i < kRows; ++i) {
      EXPECT_EQ(names.count(writer + std::string("-") + std::to_string(i)), 1u) << writer << i;
    }
  }
  EXPECT_EQ(Sql(logPath_, "PRAGMA integrity_check"), "ok");
}

TEST_F(SendLogTest, DescribesAFileBySizeDigestAndPages) {
  const std::string abc = dir_.filePath("abc.tif").toStdString();
  WriteBytes(abc, "abc");
  sending::FaxFileInfo info;
  std::string error;
  ASSERT_TRUE(sending::DescribeFaxFile(abc, info, error)) << error;
  EXPECT_EQ(info.fileName, "abc.tif");
  EXPECT_EQ(info.size, 3);
  // The well-known digest of "abc".
  EXPECT_EQ(info.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(info.pages, 0);  // no TIFF

  const std::string fax = dir_.filePath("three.tiff").toStdString();
  WriteFaxTiff(fax, 3);
  ASSERT_TRUE(sending::DescribeFaxFile(fax, info, error)) << error;
  EXPECT_EQ(info.pages, 3);
  EXPECT_EQ(info.size, static_cast<int64_t>(ReadBytes(fax).size()));

  EXPECT_FALSE(sending::DescribeFaxFile(dir_.filePath("missing.tif").toStdString(), info, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(SendLogTest, KeptCopiesArePrivateSharedByContentAndRefuseAChangedFile) {
  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  const std::string fax = dir_.filePath("output.tif").toStdString();
  WriteFaxTiff(fax, 1);
  sending::FaxFileInfo info;
  std::string error;
  ASSERT_TRUE(sending::DescribeFaxFile(fax, info, error));

  const std::string copy = log->KeepCopy(fax, info, error);
  EXPECT_EQ(copy, dataHome_ + "/varnel/sent/" + info.sha256 + ".tif");
  EXPECT_EQ(ReadBytes(copy), ReadBytes(fax));
  EXPECT_EQ(ModeOf(copy), 0600);
  EXPECT_EQ(ModeOf(dataHome_ + "/varnel/sent"), 0700);
  EXPECT_EQ(log->KeepCopy(fax, info, error), copy);  // the same content: the same copy

  WriteFaxTiff(fax, 2);
  ASSERT_TRUE(sending::DescribeFaxFile(fax, info, error));
  WriteFaxTiff(fax, 2, 1);  // changed after it was described
  error.clear();
  EXPECT_EQ(log->KeepCopy(fax, info, error), "");
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dataHome_ + "/varnel/sent/" + info.sha256 + ".tif"));
}

// Pruning: copies in the order of their newest use; rows stay with their copy marked gone.
struct PruneCase {
  int days;
  int64_t megabytes;
  std::vector<bool> present;
  const char* flags;  // copy_kept of the six rows, oldest copy's rows first
};

class PruneTest : public SendLogTest, public ::testing::WithParamInterface<PruneCase> {
 protected:
  // Three copies of about 400 KB, last used 10, 50 and 120 days before `now_`; a row naming a
  // file outside the copy folder; an orphan copy no row names.
  void SetUp() override {
    SendLogTest::SetUp();
    log_ = OpenLog();
    ASSERT_TRUE(log_);
    std::string error;
    const int ages[] = {10, 50, 120};
    for (int i = 0; i < 3; ++i) {
      const std::string fax = dir_.filePath(QString("fax%1.tif").arg(i)).toStdString();
      WriteBytes(fax, std::string(400 * 1024, static_cast<char>('a' + i)));
      sending::FaxFileInfo info;
      ASSERT_TRUE(sending::DescribeFaxFile(fax, info, error));
      sending::SubmissionRecord record = Record();
      record.file = info;
      record.keptCopy = log_->KeepCopy(fax, info, error);
      ASSERT_FALSE(record.keptCopy.empty()) << error;
      copies_.push_back(record.keptCopy);
      const std::vector<int64_t> ids = log_->AddPending(record, {"0101", "0102"}, error);
      ASSERT_EQ(ids.size(), 2u);
      for (int64_t id : ids) {
        Sql(logPath_, "UPDATE sends SET result = 'accepted', time = " +
                          std::to_string(now_ - ages[i] * 86400) +
                          " WHERE id = " + std::to_string(id));
      }
    }
    outside_ = dir_.filePath("outside.tif").toStdString();
    WriteBytes(outside_, "not ours");
    Sql(logPath_,
        "INSERT INTO sends (time, source, recipient, server, mailbox, subject, result,"
        " file_name, pages, size, sha256, kept_copy, copy_kept, submission, owner_pid,"
        " owner_start) VALUES (0, 'editor', 'x', '', '', '', 'accepted', 'o.tif', 0, 8,"
        " '', '" +
            outside_ + "', 1, 's', 1, 0)");
    orphan_ = dataHome_ + "/varnel/sent/" + std::string(64, 'f') + ".tif";
    WriteBytes(orphan_, "left by a submission that ended early");
  }

  std::vector<bool> Present() {
    std::vector<bool> present;
    for (const std::string& copy : copies_) present.push_back(std::filesystem::exists(copy));
    return present;
  }
  std::string KeptFlags() {
    return Sql(logPath_,
               "SELECT group_concat(copy_kept, '') FROM (SELECT copy_kept FROM sends WHERE "
               "recipient <> 'x' ORDER BY id)")
        .value_or("?");
  }

  const int64_t now_ = 2000000000;
  std::unique_ptr<SendLog> log_;
  std::vector<std::string> copies_;
  std::string outside_, orphan_;
};

TEST_P(PruneTest, KeepsTheNewestCopiesWithinAgeAndSize) {
  const PruneCase& c = GetParam();
  log_->PruneKeptCopies({c.days, c.megabytes}, now_);
  EXPECT_EQ(Present(), c.present);
  EXPECT_EQ(KeptFlags(), c.flags);
  EXPECT_EQ(Sql(logPath_, "SELECT count(*) FROM sends"), "7");  // rows stay
  EXPECT_FALSE(std::filesystem::exists(orphan_));
  EXPECT_TRUE(std::filesystem::exists(outside_));  // never removed, whatever a row says
}

// Copies were made newest-last: copies_[0] is 10 days old, [1] 50, [2] 120.
INSTANTIATE_TEST_SUITE_P(
    Limits, PruneTest,
    ::testing::Values(PruneCase{0, 0, {true, true, true}, "111111"},
                      PruneCase{90, 0, {true, true, false}, "111100"},
                      PruneCase{30, 0, {true, false, false}, "110000"},
                      PruneCase{0, 1, {true, true, false}, "111100"},  // 1 MB: two of 400 KB
                      PruneCase{90, 1, {true, true, false}, "111100"},
                      PruneCase{5, 1, {false, false, false}, "000000"}),
    [](const ::testing::TestParamInfo<PruneCase>& info) {
      return std::to_string(info.param.days) + "days" + std::to_string(info.param.megabytes) + "MB";
    });

// Resending: rows of one kept copy and subject become one submission, recipients once each, in
// the order given; a row whose copy is gone (pruned, or removed by hand) or an unknown id is
// named as a problem.
TEST_F(SendLogTest, ResendGroupsRowsByCopyAndSubjectAndNamesWhatCannotBeSent) {
  const std::string copyA = dir_.filePath("a.tif").toStdString();
  const std::string copyB = dir_.filePath("b.tif").toStdString();
  WriteBytes(copyA, "A");
  WriteBytes(copyB, "B");
  auto row = [](int64_t id, const std::string& recipient, const std::string& copy,
                const std::string& subject, bool kept = true) {
    SendLogRow r;
    r.id = id;
    r.recipient = recipient;
    r.keptCopy = copy;
    r.copyKept = kept;
    r.subject = subject;
    r.typedSubject = subject;  // as typed: what a resend offers and groups by
    return r;
  };
  const std::vector<SendLogRow> rows = {
      row(5, "0101", copyB, ""),
      row(3, "bob@example.org", copyA, "报表"),
      row(4, "0102", copyB, ""),
      row(6, "0101", copyB, ""),  // the same recipient again: sent once
      row(7, "0103", copyA, "另一个主题"),
      row(8, "0104", copyA, "", false),                             // pruned
      row(9, "0105", dir_.filePath("gone.tif").toStdString(), ""),  // removed by hand
  };
  const sending::ResendPlan plan = sending::PlanResend(rows);
  ASSERT_EQ(plan.submissions.size(), 3u);
  EXPECT_EQ(plan.submissions[0].attachment, copyB);
  EXPECT_EQ(plan.submissions[0].recipients, "0101,0102");
  EXPECT_EQ(plan.submissions[0].ids, (std::vector<int64_t>{5, 4, 6}));
  EXPECT_EQ(plan.submissions[1].attachment, copyA);
  EXPECT_EQ(plan.submissions[1].recipients, "bob@example.org");
  EXPECT_EQ(plan.submissions[1].subject, "报表");
  EXPECT_EQ(plan.submissions[2].recipients, "0103");
  EXPECT_EQ(plan.submissions[2].subject, "另一个主题");
  EXPECT_EQ(plan.problems, (std::vector<std::string>{"记录 8 的传真副本已被清理，无法重新发送",
                                                     "记录 9 的传真副本已被清理，无法重新发送"}));

  // From the file: unknown ids are named too.
  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  const std::string fax = dir_.filePath("output.tif").toStdString();
  WriteFaxTiff(fax, 1);
  sending::FaxFileInfo info;
  std::string error;
  ASSERT_TRUE(sending::DescribeFaxFile(fax, info, error));
  sending::SubmissionRecord record = Record();
  record.file = info;
  record.keptCopy = log->KeepCopy(fax, info, error);
  const std::vector<int64_t> ids = log->AddPending(record, {"0101", "0102"}, error);
  ASSERT_EQ(ids.size(), 2u);
  const sending::ResendPlan fromLog = sending::PlanResend(*log, {ids[1], 4242, ids[0]});
  ASSERT_EQ(fromLog.submissions.size(), 1u);
  EXPECT_EQ(fromLog.submissions[0].recipients, "0102,0101");
  EXPECT_EQ(fromLog.submissions[0].attachment, record.keptCopy);
  EXPECT_EQ(fromLog.problems, std::vector<std::string>{"没有记录 4242"});
}

}  // namespace

namespace {

// A fax server's rows carry the print job's user, host and identity; a job tried again finds
// the recipients that already accepted it.
TEST_F(SendLogTest, PrintJobRowsKeepTheirOriginAndTheAcceptedRecipients) {
  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  sending::SubmissionRecord record = Record();
  record.source = sending::SendSource::PrintJob;
  record.job = {"alice", "desk7.example.test", "urn:uuid:1"};
  std::string error;
  const std::vector<int64_t> ids = log->AddPending(record, {"0101", "bob@example.test"}, error);
  ASSERT_EQ(ids.size(), 2u) << error;
  ASSERT_TRUE(log->SetResult(ids[0], SendResult::Accepted, "", error)) << error;
  ASSERT_TRUE(log->SetResult(ids[1], SendResult::Refused, "421 busy", error)) << error;
  ASSERT_EQ(log->AddPending(Record(), {"0202"}, error).size(), 1u) << error;

  const std::vector<SendLogRow> rows = log->Read(ids);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].jobUser, "alice");
  EXPECT_EQ(rows[0].jobHost, "desk7.example.test");
  EXPECT_EQ(rows[0].jobId, "urn:uuid:1");
  EXPECT_EQ(log->AcceptedForJob("urn:uuid:1", error), std::vector<std::string>{"0101"});
  EXPECT_TRUE(log->AcceptedForJob("urn:uuid:2", error).empty());
  EXPECT_TRUE(log->AcceptedForJob("", error).empty());
}

// A log written by the first version opens with its rows kept and read in today's terms: the
// stored result names keep their meaning (shown in the new words), the subject typed is the one
// the old rows hold, and rows of a process that ended (a retry waiting included) read as
// interrupted.
TEST_F(SendLogTest, AVersion1LogKeepsItsRowsAndShowsThemInTodaysWords) {
  const int64_t gone = 0x3FFFFFFF;  // no such process
  ASSERT_TRUE(sendlog_test::WriteVersion1Log(
      logPath_, {"accepted", "refused", "not-attempted", "interrupted", "unknown", "pending"},
      gone));
  std::unique_ptr<SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(Sql(logPath_, "PRAGMA user_version"), "5");
  std::vector<SendLogRow> rows = log->List();
  ASSERT_EQ(rows.size(), 6u);
  std::reverse(rows.begin(), rows.end());
  std::vector<std::string> shown;
  for (const SendLogRow& row : rows) {
    shown.push_back(sending::ResultText(row.result));
    EXPECT_EQ(row.subject, "旧主题");
    EXPECT_EQ(row.typedSubject, "旧主题");
    EXPECT_EQ(row.message, "");
    EXPECT_EQ(row.fileName, "old.tif");
    EXPECT_EQ(row.jobUser, "");  // no print job
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{"已提交", "失败", "未发送", "已中断", "结果未知", "已中断"}));

  // A retry left waiting by a process that ended is interrupted too.
  std::string error;
  const std::vector<int64_t> ids = log->AddPending(Record(), {"0109"}, error);
  ASSERT_EQ(ids.size(), 1u) << error;
  ASSERT_TRUE(log->SetResult(ids[0], SendResult::RetryWait, "421 later", error)) << error;
  EXPECT_EQ(log->Read(ids)[0].result, SendResult::RetryWait);  // its owner runs: still waiting
  Sql(logPath_, "UPDATE sends SET owner_pid = " + std::to_string(gone) +
                    " WHERE id = " + std::to_string(ids[0]));
  const SendLogRow row = log->Read(ids)[0];
  EXPECT_EQ(row.result, SendResult::Interrupted);
  EXPECT_EQ(row.reply, "421 later");
}

}  // namespace
