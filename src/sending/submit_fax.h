#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/gateways.h"
#include "sending/cover_source.h"
#include "sending/office_queue.h"
#include "sending/recipients.h"
#include "sending/send_log.h"

// The last step of every send: the send dialog, then one message per recipient through the
// gateway. No widgets here: the dialog and the progress window are reached through the
// interface the caller hands over in its context (send_fax_dialog.h has the editor's).

namespace sending {

// The texts of the send dialog: in, the recipients line to offer; out, what the user confirmed.
struct SendDialogTexts {
  std::string recipients;
  std::string subject;
  std::string body;
  // In: what is being sent (a print job's title, file and pages), shown above the recipients;
  // "" for the editor's page. (Initialised, so the three-text form stays complete.)
  std::string about = {};
  // In: whether the attachment was made with 文档增强 (its check box), and how to make it again
  // the other way when the box is changed; without `remake` the box is not shown (a print job,
  // a resend). `remake` runs off the UI thread and returns "" when done, else why not.
  // Out: the box as it was left.
  bool clean = false;
  std::function<std::string(bool clean)> remake = {};
  // In: the office fax server's queue (settings.ini [server] queue), "" for none; the dialog
  // then offers it as the way out. Out: whether the fax goes through it.
  std::string serverQueue = {};
  bool viaServer = false;
  // In: the 附加封面 box as last left; out: as left now (a cover page goes before the fax).
  bool cover = false;
};
// Runs the send dialog for `attachment` (its 预览 and 保存传真 buttons use it) and waits for it:
// 1 for "发送" with `texts` filled, 0 for "取消". Called on the submitting thread; the editor's
// shows the dialog on the UI thread without owner.
using SendDialogHandler = std::function<int(SendDialogTexts& texts, const std::string& attachment)>;

// Tells the user how far a submission is: `index` (1-based) of `count` is going to
// `recipient`; index 0 means the submission ended (the progress window closes). Must not
// block the caller.
using SendProgressHandler = std::function<void(int index, int count, const std::string& recipient)>;

// A recipient refused for a passing reason (no connection, a time-out, a 4xx reply) is tried
// again after `seconds`: this is retry `retry` of at most `retries`. `reply` says why the try
// failed; `logId` is its row (等待重试 until the next try starts).
struct RetryNotice {
  std::string recipient;
  int retry = 0;
  int retries = 0;
  int seconds = 0;
  std::string reply;
  int64_t logId = 0;
};
// Tells the user of a retry to come. Must not block the caller.
using SendRetryHandler = std::function<void(const RetryNotice& notice)>;

// "将在 2 分钟后重试（第 1/3 次）" (whole minutes from 60 seconds on, else seconds).
std::string RetryText(const RetryNotice& notice);

// What a submission may show the user. Any may be empty: without a dialog a submission that
// must ask sends nothing; without progress none is shown.
struct SubmitInterface {
  SendDialogHandler dialog;
  SendProgressHandler progress;
  SendRetryHandler retry = {};
};

// How often and after how long a recipient refused for a passing reason is tried again.
struct RetryPolicy {
  int retries = 3;                                     // 0 = no retry
  std::vector<int> intervalsSeconds = {60, 120, 240};  // before retry 1, 2, ...; the last repeats
  int SecondsBefore(int retry) const;
};
// settings.ini [retry] count and intervals.
RetryPolicy RetryPolicyFromSettings();

// One recipient's outcome, told as soon as it is known.
struct RecipientOutcome {
  // The fax number or mail address, as the message addressed it.
  std::string recipient;
  // Accepted, Refused, Unknown, NotAttempted or Interrupted (never Pending here); RetryWait for
  // a try that is followed by another (told to onOutcome only, before the next try's outcome).
  SendResult result = SendResult::Pending;
  // Refused or Unknown: the server's reply or the client's reason.
  std::string reply;
  // Its send-log row; 0 when the submission could not be recorded.
  int64_t logId = 0;
  // Refused for a reason that may pass (no connection, a time-out, a 4xx reply): trying again
  // later may succeed.
  bool passing = false;
};
using RecipientOutcomeHandler = std::function<void(const RecipientOutcome& outcome)>;

// How a submission is run. The default is the editor's: the send dialog, message boxes.
struct SubmitContext {
  SendSource source = SendSource::Editor;
  // The send dialog and the progress window to use.
  SubmitInterface ui;
  // Called on the submitting thread for each recipient, in order, as its outcome is known
  // (after a refusal, the rest come at once as NotAttempted), and for each try that waits for
  // a retry (RetryWait).
  RecipientOutcomeHandler onOutcome;
  // false: no send dialog; `recipients` is the recipients line as typed in the dialog, sent
  // with `subject` and `body` below; the line is not stored in the account file. With the
  // dialog, `subject` and `body` are offered in it (a resend offers the first send's texts).
  bool showDialog = true;
  std::string subject;
  std::string body;
  // The file name the fax is attached and logged under; "" = the attachment's own (a resend
  // names the first send's file, not the kept copy's).
  std::string attachmentName;
  // Retries after a passing failure; nullopt = RetryPolicyFromSettings(). While a retry waits
  // the submission keeps its turn in this process but lets other processes mail.
  std::optional<RetryPolicy> retry;
  // false: no message boxes; the texts they would show are in SubmitSummary::message.
  bool showMessages = true;
  // The send log to record in; "" = DefaultSendLogPath().
  std::string logPath;
  // The send log already open at logPath, recorded in instead of opening it again (a fax
  // server's job reads it before converting); it must outlive the submission. null = opened
  // here.
  SendLog* log = nullptr;
  // What the send dialog says is being sent (SendDialogTexts::about).
  std::string about;
  // The send dialog's 文档增强 box (SendDialogTexts::clean and remake).
  bool clean = false;
  std::function<std::string(bool clean)> remakeFax;
  // A fax server's print job: recorded with each row (SendLogRow::jobUser, jobHost, jobId).
  PrintJobOrigin job;
  // Without the dialog: whether a cover page (cover_faxes.h) goes before the fax. The dialog
  // offers its 附加封面 box as the user last left it instead.
  bool cover = false;
  // How the faxes with a cover are made when one is asked for: MakeCoverFaxes in a program
  // that draws (cover_faxes.h); null where none can be (a submission with a cover then fails).
  CoverMaker makeCovers = nullptr;
  // How the fax reaches the office fax server (settings.ini [server] queue) when the send
  // dialog chooses it: &kOfficeQueue in a program that offers the server. Null: the dialog
  // does not offer it.
  const OfficeQueueRoute* officeQueue = nullptr;
  // Why the account cannot mail the fax itself (no user name, no gateway for its domain), ""
  // when it can. The send dialog still offers the office fax server (settings.ini [server]
  // queue), which sends with its own account; sending directly then fails with this reason.
  std::string accountProblem;
  // Checked before each message and while a retry waits: once true, the remaining recipients
  // are Interrupted and the submission ends (a message under way is finished first).
  const std::atomic<bool>* stop = nullptr;
};

enum class SubmitResult {
  Sent,       // every recipient accepted
  Cancelled,  // the dialog was cancelled (or there is no dialog to ask): nothing sent
  Failed,     // a recipient refused, invalid or of unknown outcome, the file unreadable, no
              // recipient, interrupted
};

struct SubmitSummary {
  SubmitResult result = SubmitResult::Cancelled;
  std::string message;  // what the user is (or would be) told; "" after a cancel
  // Failed because a message went out whole but its answer never came: the server may have
  // accepted it (message is kUnknownOutcomeMessage, not "提交传真失败！").
  bool outcomeUnknown = false;
  std::string detail;  // the reason behind a failure told only as "提交传真失败！", if known
  std::vector<RecipientOutcome> recipients;  // every recipient of the line, in order
  std::string logError;  // why the submission was not (fully) recorded; "" when it was
  // What the send log's opening did that the user is told once (a damaged log moved aside and
  // a new one started); shown after the closing message unless showMessages is false.
  std::string logNotice;
  // What the cover page left out (a logo that cannot be read); told after the closing message
  // unless showMessages is false.
  std::string coverNote;
};

// The closing message of a submission whose last message has an unknown outcome.
inline constexpr const char* kUnknownOutcomeMessage =
    "提交传真结果未知：传真已全部发出，但没有收到服务器的答复，对方可能已经收到。"
    "重新发送前请先确认，以免重复发送。";

// Shows the send dialog (context.ui.dialog) offering `recipients`; on "发送" stores the
// recipients line in the account file (key "FaxNumber" of "传真号码:"), checks every token, then
// mails `attachment` once per recipient through the account's server as its user: a fax number
// to the account's intake mailbox with the number as subject, an address directly with the
// dialog's subject and text. A recipient refused for a passing reason is tried again as
// `context.retry` says (each try a row of the send log); a 5xx reply is final. Stops at the
// first failure ("提交传真失败！", or
// kUnknownOutcomeMessage when the server may have taken the message), ends with "提交传真成功！"
// (caption "提示", no owner).
// Runs on the caller's thread, which must not be the UI thread. Only one submission runs at a
// time: a second caller in this process waits for the first to end, and the mailing holds an
// exclusive lock (SubmissionLockPath) that a submission of another process waits for.
// Every recipient is recorded in the send log (pending before its message, then its result)
// with a kept copy of `attachment`; kept copies are pruned afterwards.
SubmitSummary SubmitFax(const account::Account& account, const std::string& recipients,
                        const std::string& attachment, const SubmitContext& context = {});

// Whether a submission is running now in this process, or another process is mailing (the
// editor refuses a second one instead of waiting).
bool SubmissionRunning();

// Whether a submission of this process has a recipient to try again (waiting for the retry, or
// trying it): quitting now would give it up.
bool RetryPending();
// Gives up every retry of this process's submissions, waiting or to come: their recipients
// end Interrupted (已中断) at once. Called when the program ends. Submissions started
// afterwards retry again.
void CancelPendingRetries();

// Called on the submitting thread when a submission has recorded its last result in the send
// log (before its closing message box), so a view of the log can refresh. Not called for a
// submission that sent nothing (cancelled, invalid recipient, unreadable file). Returns an id for
// RemoveSubmissionEndListener.
int AddSubmissionEndListener(std::function<void()> listener);
void RemoveSubmissionEndListener(int id);

// The file whose flock makes submissions of all processes of this user one at a time:
// platform::UserDataFolder() + "/submit.lock".
std::string SubmissionLockPath();

}  // namespace sending
