// The send log's file: opening, the schema, reading rows and recording a submission.
//
// Several processes write at once (the editor, print jobs, command-line sends): the file is in
// WAL mode, every connection waits up to kBusyMilliseconds for a lock, and a submission's rows
// go in with one IMMEDIATE transaction.
#include "sending/send_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>

#include "platform/user_data_folder.h"
#include "sending/send_log_db.h"
#include "sending/send_log_sqlite.h"

namespace sending {
namespace {

using sqlite::Statement;

// Long enough for another sender's short transactions; a program that holds the file locked
// for longer costs a send at most this wait (its rows then go unrecorded, and it says so).
constexpr int kBusyMilliseconds = 3000;
// The schema's steps: a log at version N has had the first N applied. A new step goes at the
// end and must keep older rows readable.
constexpr const char* kSchemaSteps[] = {
    "CREATE TABLE IF NOT EXISTS sends ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time INTEGER NOT NULL,"
    " source TEXT NOT NULL,"
    " recipient TEXT NOT NULL,"
    " server TEXT NOT NULL,"
    " mailbox TEXT NOT NULL,"
    " subject TEXT NOT NULL,"
    " result TEXT NOT NULL,"
    " reply TEXT NOT NULL DEFAULT '',"
    " file_name TEXT NOT NULL,"
    " pages INTEGER NOT NULL,"
    " size INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL,"
    " kept_copy TEXT NOT NULL,"
    " copy_kept INTEGER NOT NULL,"
    " submission TEXT NOT NULL,"
    " owner_pid INTEGER NOT NULL,"
    " owner_start INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS sends_by_time ON sends(time, id);"
    "CREATE INDEX IF NOT EXISTS sends_by_copy ON sends(kept_copy);"
    "CREATE INDEX IF NOT EXISTS sends_pending ON sends(result) WHERE result = 'pending';",
    // The address book (contacts.h): beside the rows, so one private file holds both.
    "CREATE TABLE IF NOT EXISTS contacts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL,"
    " company TEXT NOT NULL DEFAULT '',"
    " fax TEXT NOT NULL DEFAULT '',"
    " email TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS contacts_by_name ON contacts(name);",
    // Print jobs of a fax server: who printed them, from which host, and the job (so a job
    // that CUPS retries does not go again to recipients that already accepted it).
    "ALTER TABLE sends ADD COLUMN job_user TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE sends ADD COLUMN job_host TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE sends ADD COLUMN job_id TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX IF NOT EXISTS sends_by_job ON sends(job_id) WHERE job_id != '';",
    // What was typed in the send dialog, beside the subject the message carried (a fax
    // number's message carries the number), so a resend offers the first send's texts. NULL in
    // older rows, whose subject column holds the typed subject.
    "ALTER TABLE sends ADD COLUMN typed_subject TEXT;"
    "ALTER TABLE sends ADD COLUMN message TEXT NOT NULL DEFAULT '';",
    // What every submission looks for, found without reading every row of a grown log: the
    // unfinished rows by their process (MarkAbandoned; its queries repeat this WHERE term
    // word for word, which is how SQLite knows the index holds their rows), and the kept
    // copies with their rows' times (PruneKeptCopies).
    "CREATE INDEX IF NOT EXISTS sends_unfinished ON sends(owner_pid, owner_start)"
    " WHERE result IN ('pending', 'retry-wait');"
    "CREATE INDEX IF NOT EXISTS sends_kept ON sends(kept_copy, time) WHERE copy_kept = 1;",
};
constexpr int64_t kSchemaVersion = std::size(kSchemaSteps);

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : sqlite::LastError(db);
  sqlite3_free(message);
  return false;
}

bool ReadUserVersion(sqlite3* db, int64_t& version, std::string& error) {
  Statement statement(db, "PRAGMA user_version");
  if (!statement.Ok() || statement.Step() != SQLITE_ROW) {
    error = sqlite::LastError(db);
    return false;
  }
  version = statement.Int(0);
  return true;
}

// Whether the connection's last failure says the file is no (sound) SQLite database.
bool SaysDamaged(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xFF;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Creates or brings the schema up to date once; a second process that opens the file at the
// same time finds the version already set inside its own write transaction.
bool EnsureSchema(sqlite3* db, std::string& error, bool& damaged) {
  int64_t version = 0;
  if (!ReadUserVersion(db, version, error)) return false;
  if (version == kSchemaVersion) return true;
  if (version > kSchemaVersion) {
    error = "发送记录由更新版本的程序写入（版本 " + std::to_string(version) + "）";
    damaged = true;
    return false;
  }
  if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
  bool done = ReadUserVersion(db, version, error);
  if (done && version < kSchemaVersion) {
    for (int64_t step = version; done && step < kSchemaVersion; ++step) {
      done = Exec(db, kSchemaSteps[step], error);
    }
    done = done &&
           Exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), error);
  }
  if (!done) {
    std::string ignored;
    Exec(db, "ROLLBACK", ignored);
    return false;
  }
  return Exec(db, "COMMIT", error);
}

// The folder of the default log is the user's private data folder; a log elsewhere (tests,
// another path given) only gets its folder made when it is missing.
bool PrepareFolder(const std::string& path, std::string& error) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  const std::string folder = path.substr(0, slash);
  struct stat info {};
  if (folder != platform::UserDataFolder() && stat(folder.c_str(), &info) == 0) return true;
  return platform::EnsurePrivateFolder(folder, error);
}

SendLogRow ReadRow(const Statement& s) {
  SendLogRow row;
  row.id = s.Int(0);
  row.time = s.Int(1);
  row.source = ParseSource(s.Text(2)).value_or(SendSource::Editor);
  row.recipient = s.Text(3);
  row.server = s.Text(4);
  row.mailbox = s.Text(5);
  row.subject = s.Text(6);
  row.result = ParseResult(s.Text(7)).value_or(SendResult::Interrupted);
  row.reply = s.Text(8);
  row.fileName = s.Text(9);
  row.pages = static_cast<int>(s.Int(10));
  row.size = s.Int(11);
  row.sha256 = s.Text(12);
  row.keptCopy = s.Text(13);
  row.copyKept = s.Int(14) != 0;
  row.submission = s.Text(15);
  row.jobUser = s.Text(16);
  row.jobHost = s.Text(17);
  row.jobId = s.Text(18);
  row.typedSubject = s.Text(19);
  row.message = s.Text(20);
  return row;
}

std::string NewSubmissionName() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  static std::atomic<int64_t> counter{0};
  return std::to_string(getpid()) + "-" + std::to_string(nanoseconds) + "-" +
         std::to_string(++counter);
}

// The file moved aside as "<path>.damaged-<local time>" with its -wal and -shm files (a new
// log must not replay the old one's journal). Returns the new name, or "" with `error`.
std::string MoveAside(const std::string& path, std::string& error) {
  char stamp[32] = {0};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string aside = path + ".damaged-" + stamp;
  struct stat info {};
  for (int n = 2; lstat(aside.c_str(), &info) == 0; ++n) {
    aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
  }
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    error = "无法移走损坏的发送记录 " + path + "：" + std::strerror(errno);
    return "";
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (lstat(from.c_str(), &info) == 0) ::rename(from.c_str(), (aside + suffix).c_str());
  }
  return aside;
}

}  // namespace

SendLog::SendLog(std::string path, std::unique_ptr<Db> db)
    : path_(std::move(path)), db_(std::move(db)) {}

SendLog::~SendLog() = default;

std::unique_ptr<SendLog> SendLog::OpenFile(const std::string& path, std::string& error,
                                           bool& damaged) {
  damaged = false;
  struct stat info {};
  const bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    error = "无法打开发送记录 " + path + "：不是普通文件";
    damaged = true;
    return nullptr;
  }
  // Private, and writable, before SQLite opens it: a file it may not write it opens read-only
  // without a word, and every row of the send would be lost. (SQLite gives its -wal and -shm
  // files the database file's mode.) chmod, not open and close: closing any descriptor of the
  // file would drop the locks other connections of this process hold on it.
  if (exists && (info.st_mode & 07777) != 0600 && ::chmod(path.c_str(), 0600) != 0) {
    error = "无法设置发送记录 " + path + " 的权限：" + std::strerror(errno);
    return nullptr;
  }
  auto db = std::make_unique<Db>();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db->handle, flags, nullptr) != SQLITE_OK) {
    error = "无法打开发送记录 " + path + "：" + sqlite::LastError(db->handle);
    damaged = SaysDamaged(db->handle);
    return nullptr;
  }
  if (!exists && ::chmod(path.c_str(), 0600) != 0) {
    error = "无法设置发送记录 " + path + " 的权限：" + std::strerror(errno);
    return nullptr;
  }
  if (sqlite3_db_readonly(db->handle, "main") == 1) {
    error = "无法写入发送记录 " + path;
    return nullptr;
  }
  sqlite3_extended_result_codes(db->handle, 1);
  sqlite3_busy_timeout(db->handle, kBusyMilliseconds);
  std::string why;
  // Switching to WAL needs a moment alone with the file; the busy timeout covers that too.
  // synchronous=FULL: an accepted message's row survives a power cut, not only a crash.
  if (!Exec(db->handle, "PRAGMA journal_mode = WAL", why) ||
      !Exec(db->handle, "PRAGMA synchronous = FULL", why)) {
    damaged = SaysDamaged(db->handle);
  } else if (EnsureSchema(db->handle, why, damaged)) {
    // No check of every page here: it would cost each opening time in proportion to the
    // log's size (a third of a second for a year of an office's faxes). A truncated or
    // overwritten file fails already at SQLite's first reading of it above, where it checks
    // the file's header against the file's size.
    return std::unique_ptr<SendLog>(new SendLog(path, std::move(db)));
  }
  if (!damaged) damaged = SaysDamaged(db->handle);
  error = "无法打开发送记录 " + path + "：" + why;
  return nullptr;
}

std::unique_ptr<SendLog> SendLog::Open(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "没有可用的用户数据文件夹（HOME 未设置）";
    return nullptr;
  }
  if (!PrepareFolder(path, error)) return nullptr;
  bool damaged = false;
  std::string why;
  std::unique_ptr<SendLog> log = OpenFile(path, why, damaged);
  if (log || !damaged) {
    error = why;
    return log;
  }
  // A damaged file would leave every later send unlogged: it is kept aside, a new log starts,
  // and whoever opened it tells the user once (Notice).
  const std::string aside = MoveAside(path, error);
  if (aside.empty()) return nullptr;
  log = OpenFile(path, error, damaged);
  if (log) {
    log->notice_ = "发送记录文件已损坏（" + why + "），已移到 " + aside + "，新的发送记录已开始";
  }
  return log;
}

bool SendLog::Locked() const { return (sqlite3_errcode(db_->handle) & 0xFF) == SQLITE_BUSY; }

std::vector<SendLogRow> SendLog::List(const SendLogFilter& filter, std::string* error) {
  MarkAbandoned();
  const std::string sql = std::string("SELECT ") + sendlog::kRowColumns +
                          " FROM sends WHERE (?1 = 0 OR result IN ('refused', 'not-attempted',"
                          " 'interrupted', 'unknown')) AND (?2 IS NULL OR time >= ?2)"
                          " ORDER BY time DESC, id DESC LIMIT ?3";
  Statement statement(db_->handle, sql.c_str());
  statement.Bind(1, static_cast<int64_t>(filter.failedOnly ? 1 : 0));
  if (filter.since) {
    statement.Bind(2, *filter.since);
  } else {
    statement.BindNull(2);
  }
  statement.Bind(3, static_cast<int64_t>(filter.limit > 0 ? filter.limit : -1));
  std::vector<SendLogRow> rows;
  int code = statement.Step();
  for (; code == SQLITE_ROW; code = statement.Step()) rows.push_back(ReadRow(statement));
  if (code != SQLITE_DONE && error) *error = sqlite::LastError(db_->handle);
  return rows;
}

std::vector<SendLogRow> SendLog::Read(const std::vector<int64_t>& ids, std::string* error) {
  MarkAbandoned();
  const std::string sql =
      std::string("SELECT ") + sendlog::kRowColumns + " FROM sends WHERE id = ?1";
  Statement statement(db_->handle, sql.c_str());
  std::vector<SendLogRow> rows;
  for (int64_t id : ids) {
    statement.Reset();
    statement.Bind(1, id);
    const int code = statement.Step();
    if (code == SQLITE_ROW) {
      rows.push_back(ReadRow(statement));
    } else if (code != SQLITE_DONE && error) {
      *error = sqlite::LastError(db_->handle);
    }
  }
  return rows;
}

std::vector<int64_t> SendLog::AddPending(const SubmissionRecord& record,
                                         const std::vector<std::string>& recipients,
                                         std::string& error) {
  std::vector<PendingMessage> messages;
  for (const std::string& recipient : recipients) messages.push_back({recipient, record.subject});
  return AddPendingMessages(record, messages, error);
}

std::vector<int64_t> SendLog::AddPendingMessages(const SubmissionRecord& record,
                                                 const std::vector<PendingMessage>& messages,
                                                 std::string& error) {
  sqlite3* db = db_->handle;
  if (!Exec(db, "BEGIN IMMEDIATE", error)) return {};
  Statement insert(db,
                   "INSERT INTO sends (time, source, recipient, server, mailbox, subject, "
                   "result, reply, file_name, pages, size, sha256, kept_copy, copy_kept, "
                   "submission, owner_pid, owner_start, job_user, job_host, job_id, "
                   "typed_subject, message) VALUES "
                   "(?1, ?2, ?3, ?4, ?5, ?6, 'pending', '', ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                   "?14, ?15, ?16, ?17, ?18, ?19, ?20)");
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const std::string submission = NewSubmissionName();
  const sendlog::ProcessIdentity self = sendlog::ThisProcess();
  std::vector<int64_t> ids;
  bool ok = insert.Ok();
  for (size_t i = 0; ok && i < messages.size(); ++i) {
    insert.Reset();
    insert.Bind(1, now)
        .Bind(2, std::string(SourceName(record.source)))
        .Bind(3, messages[i].recipient)
        .Bind(4, record.server)
        .Bind(5, record.mailbox)
        .Bind(6, messages[i].subject)
        .Bind(7, record.file.fileName)
        .Bind(8, static_cast<int64_t>(record.file.pages))
        .Bind(9, record.file.size)
        .Bind(10, record.file.sha256)
        .Bind(11, record.keptCopy)
        .Bind(12, static_cast<int64_t>(record.keptCopy.empty() ? 0 : 1))
        .Bind(13, submission)
        .Bind(14, self.pid)
        .Bind(15, self.start)
        .Bind(16, record.job.user)
        .Bind(17, record.job.host)
        .Bind(18, record.job.id)
        .Bind(19, record.subject)
        .Bind(20, record.message);
    ok = insert.Run();
    if (ok) ids.push_back(sqlite3_last_insert_rowid(db));
  }
  if (!ok || !Exec(db, "COMMIT", error)) {
    if (!ok) error = sqlite::LastError(db);
    std::string ignored;
    Exec(db, "ROLLBACK", ignored);
    return {};
  }
  return ids;
}

std::vector<std::string> SendLog::AcceptedForJob(const std::string& jobId, std::string& error) {
  std::vector<std::string> recipients;
  if (jobId.empty()) return recipients;
  Statement select(db_->handle,
                   // "job_id != ''" lets SQLite search the job's index, which holds only such rows.
                   "SELECT DISTINCT recipient FROM sends WHERE job_id = ?1 AND job_id != '' AND "
                   "result = 'accepted'");
  select.Bind(1, jobId);
  int code = select.Step();
  for (; code == SQLITE_ROW; code = select.Step()) recipients.push_back(select.Text(0));
  if (code != SQLITE_DONE) error = sqlite::LastError(db_->handle);
  return recipients;
}

int64_t SendLog::AddTry(int64_t id, std::string& error) {
  sqlite3* db = db_->handle;
  const sendlog::ProcessIdentity self = sendlog::ThisProcess();
  Statement insert(db,
                   "INSERT INTO sends (time, source, recipient, server, mailbox, subject, "
                   "result, reply, file_name, pages, size, sha256, kept_copy, copy_kept, "
                   "submission, owner_pid, owner_start, job_user, job_host, job_id, typed_subject, "
                   "message) "
                   "SELECT ?1, source, recipient, server, mailbox, subject, 'pending', '', "
                   "file_name, pages, size, sha256, kept_copy, copy_kept, submission, ?2, ?3, "
                   "job_user, job_host, job_id, typed_subject, message FROM sends WHERE id = ?4");
  insert.Bind(1, static_cast<int64_t>(std::time(nullptr)))
      .Bind(2, self.pid)
      .Bind(3, self.start)
      .Bind(4, id);
  if (!insert.Run()) {
    error = sqlite::LastError(db);
    return 0;
  }
  if (sqlite3_changes(db) != 1) {
    error = "没有记录 " + std::to_string(id);
    return 0;
  }
  return sqlite3_last_insert_rowid(db);
}

bool SendLog::SetResult(int64_t id, SendResult result, const std::string& reply,
                        std::string& error) {
  Statement update(db_->handle, "UPDATE sends SET result = ?1, reply = ?2 WHERE id = ?3");
  update.Bind(1, std::string(ResultName(result))).Bind(2, reply).Bind(3, id);
  if (!update.Run()) {
    error = sqlite::LastError(db_->handle);
    return false;
  }
  if (sqlite3_changes(db_->handle) != 1) {
    error = "没有记录 " + std::to_string(id);
    return false;
  }
  return true;
}

}  // namespace sending
