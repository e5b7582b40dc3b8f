#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The send log: one row per recipient of every submission (editor, print job, command line),
// kept in an SQLite file (WAL mode, so the editor and several command-line sends write at the
// same time) with a copy of every fax sent, so a row can be looked at and sent again.
// The password is never stored. Not thread-safe per object: open one SendLog per thread.

namespace sending {

// Who started a submission.
enum class SendSource { Editor, PrintJob, CommandLine };

// A row's outcome. Pending: written before its message goes out; a row whose process ended
// before it was updated reads as Interrupted. Accepted: the gateway took the message (not that
// the fax reached its recipient). Unknown: the whole message went out but the server's answer
// never came (the connection dropped or stalled), so the server may hold it. RetryWait: this
// try failed for a passing reason and the recipient is tried again later (a row of its own);
// once that try starts the row becomes Refused, and Interrupted when the retry never came.
enum class SendResult { Pending, Accepted, Refused, NotAttempted, Interrupted, Unknown, RetryWait };

// Stable names, as stored in the file and printed by the command line:
// "editor", "print-job", "command-line"; "pending", "accepted", "refused", "not-attempted",
// "interrupted", "unknown", "retry-wait" (an older program reads an unknown name as
// interrupted). The names stay as older logs hold them; only the texts shown changed.
const char* SourceName(SendSource source);
const char* ResultName(SendResult result);
std::optional<SendSource> ParseSource(const std::string& name);
std::optional<SendResult> ParseResult(const std::string& name);
// The result as the editor shows it: "发送中", "已提交" (accepted by the gateway), "失败",
// "未发送", "已中断", "结果未知", "等待重试".
const char* ResultText(SendResult result);
// Refused, not attempted, interrupted and unknown count as failed (not known to be sent).
bool IsFailure(SendResult result);

// $XDG_DATA_HOME/varnel/sent.db (platform::UserDataFolder() + "/sent.db"); "" without a home.
std::string DefaultSendLogPath();
// The folder kept copies live in: "<folder of the log>/sent".
std::string KeptCopyFolder(const std::string& logPath);

struct SendLogRow {
  int64_t id = 0;
  int64_t time = 0;  // when the submission was recorded: seconds since 1970-01-01 UTC
  SendSource source = SendSource::Editor;
  std::string recipient;     // the fax number or mail address the message went to
  std::string server;        // the gateway's SMTP server ("host" or "host:port")
  std::string mailbox;       // the gateway's intake mailbox
  std::string subject;       // the subject the message carried: for a fax number the number
                             // (the gateway's convention); logs of older versions hold the
                             // subject typed instead
  std::string typedSubject;  // the subject typed in the send dialog (older logs: `subject`)
  std::string message;       // the text typed in the send dialog ("" in older logs)
  SendResult result = SendResult::Pending;
  std::string reply;       // why a refused message was refused (the SMTP client's text)
  std::string fileName;    // the sent file's name, without its folder
  int pages = 0;           // TIFF directories; 0 when the file is no readable TIFF
  int64_t size = 0;        // bytes
  std::string sha256;      // lower-case hex of the sent bytes
  std::string keptCopy;    // absolute path of the kept copy ("<log folder>/sent/<sha256>.tif")
  bool copyKept = false;   // false once the copy was pruned (or could not be made)
  std::string submission;  // the same text for all rows of one submission
  std::string jobUser;     // a fax server's print job: the user who printed it ("" otherwise)
  std::string jobHost;     // and the host it was printed on
  std::string jobId;       // and the job's identity (its CUPS job-uuid)
};

struct SendLogFilter {
  bool failedOnly = false;       // only rows that IsFailure
  std::optional<int64_t> since;  // only rows with time >= since (seconds since 1970 UTC)
  int limit = 0;                 // at most this many rows; 0 = all
};

// What a submission records about its file (computed once, before the first message).
struct FaxFileInfo {
  std::string fileName;
  int pages = 0;
  int64_t size = 0;
  std::string sha256;
};
// Reads `path` whole: size, SHA-256, page count (libtiff, silently; 0 for a non-TIFF). False
// with `error` when the file cannot be read.
bool DescribeFaxFile(const std::string& path, FaxFileInfo& info, std::string& error);

// Where a fax server's print job came from: its user, their host and the job's identity.
// Empty for every other submission.
struct PrintJobOrigin {
  std::string user;
  std::string host;
  std::string id;
};

// The fields shared by all rows of one submission.
struct SubmissionRecord {
  SendSource source = SendSource::Editor;
  std::string server;
  std::string mailbox;
  std::string subject;  // as typed; also the subject sent unless a message says otherwise
  FaxFileInfo file;
  std::string keptCopy;  // "" when no copy could be kept
  PrintJobOrigin job = {};
  std::string message = {};  // the text typed
};

// One message of a submission as it goes out: its recipient and the subject it carries.
struct PendingMessage {
  std::string recipient;
  std::string subject;
};

// The kept-copy limits (settings.ini [sendlog] keep_days, keep_megabytes).
struct KeepLimits {
  int days = 90;            // copies not used by a row newer than this are removed; 0 = no limit
  int64_t megabytes = 500;  // the newest copies are kept up to this total; 0 = no limit
};
KeepLimits KeepLimitsFromSettings();

class SendLog {
 public:
  // Opens the log at `path`, creating it (its folder private, mode 0700; the file 0600) and
  // its schema when missing. A damaged file (no SQLite file, truncated, overwritten, written
  // by a newer version, a link or a folder) is moved aside to "<path>.damaged-<time>" and a
  // new log is started (Notice says so). nullptr with a reason in `error` when it cannot be
  // opened or written, e.g. locked by another program beyond a few seconds.
  static std::unique_ptr<SendLog> Open(const std::string& path, std::string& error);
  ~SendLog();
  SendLog(const SendLog&) = delete;
  SendLog& operator=(const SendLog&) = delete;

  const std::string& Path() const { return path_; }
  // What Open did that the user should be told once (a damaged file moved aside); "" mostly.
  const std::string& Notice() const { return notice_; }
  // Whether the last failed call found the file locked by another program (SQLITE_BUSY after
  // the busy wait): later writes would wait again.
  bool Locked() const;

  // Rows newest first (by time, then id). Pending rows of processes that have ended are
  // marked interrupted first. `error` (optional) is set when the read failed.
  std::vector<SendLogRow> List(const SendLogFilter& filter = {}, std::string* error = nullptr);
  // The rows with these ids, in the order given; unknown ids are left out.
  std::vector<SendLogRow> Read(const std::vector<int64_t>& ids, std::string* error = nullptr);

  // Writing (SubmitFax does this for every caller):
  // Copies `path` into KeptCopyFolder as <sha256>.tif (mode 0600; an existing copy with that
  // name is reused). Returns the copy's path, or "" with `error`.
  std::string KeepCopy(const std::string& path, const FaxFileInfo& info, std::string& error);
  // One pending row per recipient, in one transaction, owned by this process. Returns the
  // ids in recipient order, or an empty vector with `error`.
  std::vector<int64_t> AddPending(const SubmissionRecord& record,
                                  const std::vector<std::string>& recipients, std::string& error);
  // The recipients that already accepted the print job `jobId` (a job CUPS tries again).
  std::vector<std::string> AcceptedForJob(const std::string& jobId, std::string& error);
  // The same with the subject each message carries.
  std::vector<int64_t> AddPendingMessages(const SubmissionRecord& record,
                                          const std::vector<PendingMessage>& messages,
                                          std::string& error);
  // Another try of row `id`'s message: a new pending row like it (same submission, now, owned
  // by this process). Returns its id, or 0 with `error`.
  int64_t AddTry(int64_t id, std::string& error);
  // Records a row's outcome. False with `error` when the row could not be written.
  bool SetResult(int64_t id, SendResult result, const std::string& reply, std::string& error);
  // Pending and retry-wait rows whose process (stored pid and its start time) is gone become
  // interrupted.
  // Returns how many rows changed, or -1 on a failure.
  int MarkAbandoned();
  // Removes kept copies beyond `limits` (oldest use first); their rows stay with copyKept
  // false. Copies no row refers to are removed too. Returns how many files were removed.
  int PruneKeptCopies(const KeepLimits& limits, int64_t now);

 private:
  friend class ContactBook;  // the address book lives in the same file
  struct Db;
  SendLog(std::string path, std::unique_ptr<Db> db);
  static std::unique_ptr<SendLog> OpenFile(const std::string& path, std::string& error,
                                           bool& damaged);
  std::string path_;
  std::string notice_;
  std::unique_ptr<Db> db_;
};

// Sending rows again, grouped into submissions: rows with the same kept copy, typed subject,
// text and file name go together, in the order their first row was given; recipients without
// duplicates.
struct ResendSubmission {
  std::string attachment;     // the kept copy
  std::string recipients;     // the rows' recipients, "," between them (a send dialog line)
  std::string subject;        // as typed for the first send
  std::vector<int64_t> ids;   // the rows it sends again
  std::string message = {};   // as typed for the first send
  std::string fileName = {};  // the name the fax was first sent under (the copy's is a hash)
};
struct ResendPlan {
  std::vector<ResendSubmission> submissions;
  // One text per row that cannot be sent again, e.g. "记录 7 的传真副本已被清理，无法重新发送".
  std::vector<std::string> problems;
  // Rows whose outcome is unknown: the recipient may have the fax already, so the user is
  // asked before they go again.
  std::vector<int64_t> unknownOutcome;
};
// Plans from rows already read (a row whose copy is pruned or missing on disk is a problem).
ResendPlan PlanResend(const std::vector<SendLogRow>& rows);
// Reads `ids` from `log` and plans them; an unknown id is a problem ("没有记录 N").
ResendPlan PlanResend(SendLog& log, const std::vector<int64_t>& ids);

}  // namespace sending
