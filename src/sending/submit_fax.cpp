// SubmitFax: the send dialog, then one message per recipient through the gateway, each
// recorded in the send log.
//
// Threads: SubmitFax runs on a worker or the job listener's thread, never on the UI thread
// (the network conversation would freeze the window). It holds the submission slot from the
// dialog to the last message, so a second submission waits for the first; that is safe only
// because the UI thread never takes the slot: the dialog and the message boxes it waits for
// are shown there. Across processes, the mailing holds an flock (submission_lock.h), taken
// after the dialog so an open dialog never holds up another program's send.
#include "sending/submit_fax.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "account/account_file.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/smtp/cmysmtp.h"
#include "sending/contacts.h"
#include "sending/send_retry.h"
#include "sending/submission_lock.h"

namespace sending {
namespace {

constexpr const char* kCaption = "提示";
constexpr const char* kFailed = "提交传真失败！";
constexpr const char* kSucceeded = "提交传真成功！";
// The send dialog's 附加封面 box is remembered in the account file beside the recipients line.
constexpr const char* kOptionsSection = "选项";
constexpr const char* kCoverKey = "CoverPage";

std::mutex& SubmissionSlot() {
  static std::mutex slot;
  return slot;
}

std::atomic<int>& SubmissionsUnderWay() {
  static std::atomic<int> count{0};
  return count;
}

// Counts a SubmitFax call from its start (also while it waits for the slot) to its end.
class SubmissionCount {
 public:
  SubmissionCount() { ++SubmissionsUnderWay(); }
  ~SubmissionCount() { --SubmissionsUnderWay(); }
  SubmissionCount(const SubmissionCount&) = delete;
  SubmissionCount& operator=(const SubmissionCount&) = delete;
};

void ReportProgress(const SubmitContext& context, int index, int count,
                    const std::string& recipient) {
  if (context.ui.progress) context.ui.progress(index, count, recipient);
}

void Tell(const std::string& text) {
  platform::ShowMessage(text, kCaption, platform::MessageIcon::None, false);
}

bool IsReadableFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::ifstream(path).good();
}

// The send log a submission uses: the one its caller has open, else the one at its path (or
// the default path) opened into `opened`. null with the reason in `error`.
SendLog* LogOf(const SubmitContext& context, std::unique_ptr<SendLog>& opened, std::string& error) {
  if (context.log) return context.log;
  opened = SendLog::Open(context.logPath.empty() ? DefaultSendLogPath() : context.logPath, error);
  return opened.get();
}

// The contacts' names by fax number and mail address: the recipients line holds the numbers
// a picked contact stands for, and the cover names whom it goes to. Empty without a log (the
// covers then show the addresses alone).
std::map<std::string, std::string> ContactNames(SendLog* log) {
  std::map<std::string, std::string> names;
  if (!log) return names;
  for (const Contact& contact : ContactBook(*log).List()) {
    if (!contact.fax.empty()) names.emplace(contact.fax, contact.name);
    if (!contact.email.empty()) names.emplace(contact.email, contact.name);
  }
  return names;
}

// The name a cover gives a recipient: its contact's, else a mail address's name; a bare number
// has none.
CoverRecipient CoverRecipientOf(const Recipient& recipient,
                                const std::map<std::string, std::string>& contactNames) {
  if (const auto named = contactNames.find(recipient.address); named != contactNames.end()) {
    return {named->second, recipient.address};
  }
  const bool mail = recipient.kind == Recipient::Kind::Mail;
  return {mail ? AddressName(recipient.address) : "", recipient.address};
}

// Line breaks cannot stand in the account file's line, and they separate like blanks.
std::string OnOneLine(std::string line) {
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

// The subject a recipient's message carries.
std::string SubjectSent(const Recipient& recipient, const std::string& typed) {
  // The gateway's convention: the number is the subject of a mail to its intake mailbox.
  return recipient.kind == Recipient::Kind::FaxNumber ? recipient.address : typed;
}

// The send log of one submission: the rows it writes and why they could not be written.
// Recording never stops a fax: a log that cannot be opened or written only leaves `error` set.
class SubmissionRecorder {
 public:
  // `log` is the submission's send log, null when it could not be opened (`openError` says why).
  SubmissionRecorder(SendLog* log, const std::string& openError, const SubmissionRecord& base,
                     const std::string& attachment, const std::vector<Recipient>& recipients)
      : log_(log), error_(openError) {
    if (!log_) return;
    notice_ = log_->Notice();
    if (log_->MarkAbandoned() < 0 && GiveUpIfLocked()) return;
    SubmissionRecord record = base;
    std::string copyError;
    record.keptCopy = log_->KeepCopy(attachment, record.file, copyError);
    std::vector<PendingMessage> messages;
    for (const Recipient& recipient : recipients) {
      messages.push_back({recipient.address, SubjectSent(recipient, record.subject)});
    }
    ids_ = log_->AddPendingMessages(record, messages, error_);
    if (ids_.empty() && GiveUpIfLocked()) return;
    if (error_.empty()) error_ = copyError;
  }

  int64_t Id(size_t index) const { return index < ids_.size() ? ids_[index] : 0; }

  void Record(size_t index, SendResult result, const std::string& reply) {
    if (!log_ || index >= ids_.size()) return;
    std::string error;
    if (log_->SetResult(ids_[index], result, reply, error)) return;
    if (GiveUpIfLocked()) return;
    if (error_.empty()) error_ = error;
  }

  // Another try of recipient `index`: its row so far keeps that try's outcome, and a new
  // pending row stands for the recipient from now on.
  void NextTry(size_t index) {
    if (!log_ || index >= ids_.size()) return;
    std::string error;
    if (const int64_t id = log_->AddTry(ids_[index], error); id != 0) {
      ids_[index] = id;
      return;
    }
    if (GiveUpIfLocked()) return;
    if (error_.empty()) error_ = error;
  }

  // Pruned after the submission, while the machine-wide lock still keeps others from adding
  // a copy that the pruning does not know of yet.
  void Prune() {
    if (log_) log_->PruneKeptCopies(KeepLimitsFromSettings(), std::time(nullptr));
  }

  const std::string& Error() const { return error_; }
  const std::string& Notice() const { return notice_; }

 private:
  // Another program holds the log locked beyond the busy wait: the fax goes anyway, and the
  // log is left alone for the rest of the submission, so no later write waits again.
  bool GiveUpIfLocked() {
    if (!log_->Locked()) return false;
    error_ = "发送记录被其他程序锁定，本次发送未能记录";
    log_ = nullptr;
    return true;
  }

  SendLog* log_ = nullptr;
  std::vector<int64_t> ids_;
  std::string error_;
  std::string notice_;
};

// Tells the caller and the summary one recipient's outcome, and records it.
void Conclude(SubmitSummary& summary, SubmissionRecorder& recorder, const SubmitContext& context,
              size_t index, const std::string& address, SendResult result, const std::string& reply,
              bool passing = false) {
  recorder.Record(index, result, reply);
  RecipientOutcome outcome{address, result, reply, recorder.Id(index), passing};
  if (context.onOutcome) context.onOutcome(outcome);
  summary.recipients.push_back(std::move(outcome));
}

// One message to `recipient`; the outcome of the try as SendResult (Accepted, Refused, Unknown)
// with the reason, and whether a refusal may pass.
struct TryOutcome {
  SendResult result = SendResult::Accepted;
  std::string reply;
  bool passing = false;
};

TryOutcome SendOnce(platform::CMySmtp& smtp, const Recipient& recipient,
                    const SendDialogTexts& texts, const account::Account& account,
                    const std::string& attachment, const SubmitContext& context) {
  smtp.SetServer(account.szServer);
  smtp.SetUser(account.szUsername);
  smtp.SetPassword(account.szPassword);
  smtp.SetFrom(account.szUsername, AddressName(account.szUsername));
  smtp.SetSubject(SubjectSent(recipient, texts.subject));
  if (recipient.kind == Recipient::Kind::FaxNumber) {
    smtp.SetTo(account.szMailAddress, AddressName(account.szMailAddress));
  } else {
    smtp.SetTo(recipient.address, AddressName(recipient.address));
    smtp.SetText(texts.body);
  }
  smtp.AddAttach(attachment, context.attachmentName);
  if (smtp.Send() == 0) return {};
  // The box only says that it failed; the reason (never the password) goes to the log.
  // Without boxes the caller has the reason from the outcome and tells it itself.
  if (context.showMessages) {
    std::fprintf(stderr, "varnel: sending the fax to %s failed: %s\n", recipient.address.c_str(),
                 smtp.LastError().c_str());
  }
  // A message whose answer never came may have been accepted: it is not recorded as refused,
  // so sending it again asks first (and it is never retried on its own).
  if (smtp.OutcomeUnknown()) return {SendResult::Unknown, smtp.LastError(), false};
  return {SendResult::Refused, smtp.LastError(), smtp.FailurePassing()};
}

// What a submission's mailing holds while it runs: the machine-wide lock (let go while a retry
// waits, so other programs may send meanwhile) and its retry turn.
struct MailingTurn {
  std::optional<SubmissionLock>& machineWide;
  RetryTurn retries;
};

// Waits for retry `retry` of recipient `index` after a passing failure (its row says 等待重试
// meanwhile). False when the retries were given up or the caller asked to stop.
bool WaitForRetry(const RetryPolicy& policy, int retry, size_t index, const Recipient& recipient,
                  const TryOutcome& failed, const SubmitContext& context,
                  SubmissionRecorder& recorder, MailingTurn& turn) {
  turn.retries.Begin();
  RetryNotice notice{recipient.address,           retry,        policy.retries,
                     policy.SecondsBefore(retry), failed.reply, recorder.Id(index)};
  recorder.Record(index, SendResult::RetryWait, failed.reply);
  if (context.onOutcome) {
    context.onOutcome({recipient.address, SendResult::RetryWait, failed.reply, notice.logId});
  }
  if (context.ui.retry) context.ui.retry(notice);
  turn.machineWide.reset();
  const bool waited = turn.retries.Wait(notice.seconds, context.stop);
  if (!waited) return false;
  turn.machineWide.emplace();
  recorder.Record(index, SendResult::Refused, failed.reply);
  recorder.NextTry(index);
  return true;
}

// Mails `attachments[i]` to recipient i in order, trying a recipient again after a passing
// failure as the policy says; false at the first final failure (the rest are not attempted) or
// when the caller asked to stop or the retries were given up (the rest are interrupted).
bool SendAll(const std::vector<Recipient>& recipients, const SendDialogTexts& texts,
             const account::Account& account, const std::vector<std::string>& attachments,
             const SubmitContext& context, SubmissionRecorder& recorder, SubmitSummary& summary,
             MailingTurn& turn) {
  platform::CMySmtp smtp;
  const RetryPolicy policy = context.retry ? *context.retry : RetryPolicyFromSettings();
  const int count = static_cast<int>(recipients.size());
  SendResult rest = SendResult::Accepted;  // what the remaining recipients become after a stop
  for (int i = 0; i < count; ++i) {
    const Recipient& recipient = recipients[i];
    if (rest != SendResult::Accepted) {
      Conclude(summary, recorder, context, i, recipient.address, rest, "");
      continue;
    }
    if (context.stop && context.stop->load()) {
      rest = SendResult::Interrupted;
      Conclude(summary, recorder, context, i, recipient.address, rest, "");
      continue;
    }
    for (int retry = 1;; ++retry) {
      ReportProgress(context, i + 1, count, recipient.address);
      const TryOutcome outcome = SendOnce(smtp, recipient, texts, account, attachments[i], context);
      if (outcome.result == SendResult::Unknown) summary.outcomeUnknown = true;
      const bool again = outcome.result == SendResult::Refused && outcome.passing &&
                         retry <= policy.retries && !turn.retries.Cancelled();
      if (!again) {
        Conclude(summary, recorder, context, i, recipient.address, outcome.result, outcome.reply,
                 outcome.passing);
        if (outcome.result != SendResult::Accepted) rest = SendResult::NotAttempted;
        break;
      }
      if (!WaitForRetry(policy, retry, i, recipient, outcome, context, recorder, turn)) {
        // Given up while waiting: the try that failed stays with its reason, as interrupted.
        rest = SendResult::Interrupted;
        Conclude(summary, recorder, context, i, recipient.address, rest, outcome.reply);
        break;
      }
    }
  }
  return rest == SendResult::Accepted;
}

struct EndListeners {
  std::mutex lock;
  int next = 1;
  std::map<int, std::function<void()>> listeners;
};

EndListeners& SubmissionEndListeners() {
  static EndListeners listeners;
  return listeners;
}

void NotifySubmissionEnd() {
  std::vector<std::function<void()>> listeners;
  {
    EndListeners& all = SubmissionEndListeners();
    std::lock_guard<std::mutex> guard(all.lock);
    for (const auto& [id, listener] : all.listeners) listeners.push_back(listener);
  }
  for (const auto& listener : listeners) listener();
}

// The confirmed texts: from the send dialog (stored in the account file), or given by the
// caller. False when the user cancelled or there is no dialog to ask.
bool ConfirmTexts(const std::string& line, const std::string& attachment,
                  const SubmitContext& context, SendDialogTexts& texts) {
  if (!context.showDialog) {
    texts = SendDialogTexts{OnOneLine(line), context.subject, context.body};
    texts.cover = context.cover;
    return true;
  }
  if (!context.ui.dialog) return false;  // no UI to confirm with: nothing is sent
  texts.recipients = line;
  texts.subject = context.subject;
  texts.body = context.body;
  texts.about = context.about;
  texts.clean = context.clean;
  texts.remake = context.remakeFax;
  if (context.officeQueue) texts.serverQueue = platform::GetSettings().serverQueue;
  texts.viaServer = !texts.serverQueue.empty();
  const std::string accountFile = account::AccountFilePath();
  texts.cover = platform::GetProfileString(kOptionsSection, kCoverKey, "0", accountFile) == "1";
  if (context.ui.dialog(texts, attachment) != 1) return false;
  platform::WriteProfileString(kOptionsSection, kCoverKey, texts.cover ? "1" : "0", accountFile);
  // Stored first, so the line is offered again even when the send then fails.
  texts.recipients = OnOneLine(texts.recipients);
  platform::WriteProfileString(account::kFaxSection, account::kFaxWriteKey, texts.recipients,
                               account::AccountFilePath());
  return true;
}

// Ends a submission with `result`, telling the user `message` unless the caller shows none.
SubmitSummary& Finish(SubmitSummary& summary, const SubmitContext& context, SubmitResult result,
                      const std::string& message) {
  summary.result = result;
  summary.message = message;
  if (context.showMessages && !message.empty()) Tell(message);
  return summary;
}

// The fax printed to the office fax server's queue, which sends and logs it with its own
// account; the job is followed to its end, its state shown as the submission's progress.
SubmitSummary& SubmitThroughServer(const SendDialogTexts& texts,
                                   const std::vector<Recipient>& recipients,
                                   const std::string& attachment, const SubmitContext& context,
                                   SubmitSummary& summary) {
  std::string addresses;  // as the messages address them: digits only for a number
  for (const Recipient& recipient : recipients) {
    addresses += (addresses.empty() ? "" : ",") + recipient.address;
  }
  const std::string& queue = texts.serverQueue;
  const std::string where = "传真服务器 " + queue;
  ReportProgress(context, 1, 1, where);
  std::string error;
  const OfficeQueueRoute& route = *context.officeQueue;
  const QueueJob job =
      route.submit(queue, attachment, std::filesystem::path(attachment).filename().string(),
                   QueueFaxOptions{addresses, texts.subject, texts.body, texts.cover}, error);
  if (job.id == 0) {
    ReportProgress(context, 0, 0, "");
    summary.detail = error;
    return Finish(summary, context, SubmitResult::Failed, std::string(kFailed) + "\n" + error);
  }
  const QueueJobStatus end = route.follow(
      job,
      [&](const QueueJobStatus& status) {
        ReportProgress(context, 1, 1,
                       where + "：" + QueueStateText(status.state) +
                           (status.message.empty() ? "" : "（" + status.message + "）"));
      },
      context.stop, kFollowIntervalMs);
  ReportProgress(context, 0, 0, "");
  const std::string outcome = where + "：" + QueueStateText(end.state) +
                              (end.message.empty() ? "" : "（" + end.message + "）");
  if (end.state == QueueJobState::Completed) {
    return Finish(summary, context, SubmitResult::Sent, std::string(kSucceeded) + "\n" + outcome);
  }
  summary.detail = outcome;
  return Finish(summary, context, SubmitResult::Failed, std::string(kFailed) + "\n" + outcome);
}

SubmitSummary RunSubmission(const account::Account& account, const std::string& line,
                            const std::string& attachment, const SubmitContext& context) {
  SubmitSummary summary;
  SendDialogTexts texts;
  if (!ConfirmTexts(line, attachment, context, texts)) return summary;

  // Every token is checked before the first message, so a typing error sends nothing rather
  // than some of the messages.
  RecipientsReading reading = ReadRecipients(texts.recipients, account.szUsername);
  if (!reading.refusal.empty()) {
    return Finish(summary, context, SubmitResult::Failed, reading.refusal);
  }
  const std::vector<Recipient> recipients = std::move(reading.recipients);
  if (recipients.empty()) {
    summary.detail = "没有接收人";
    return Finish(summary, context, SubmitResult::Failed, "");  // silently, as the dialog does
  }
  if (texts.viaServer && !texts.serverQueue.empty() && context.officeQueue) {
    return SubmitThroughServer(texts, recipients, attachment, context, summary);
  }
  if (!context.accountProblem.empty()) {
    summary.detail = context.accountProblem;
    return Finish(summary, context, SubmitResult::Failed, context.accountProblem);
  }
  SubmissionRecord record{
      context.source, account.szServer, account.szMailAddress, texts.subject, {}, "",
      context.job,    texts.body};
  if (!IsReadableFile(attachment) || !DescribeFaxFile(attachment, record.file, summary.detail)) {
    if (summary.detail.empty()) summary.detail = "无法读取文件 " + attachment;
    return Finish(summary, context, SubmitResult::Failed, kFailed);
  }
  if (!context.attachmentName.empty()) record.file.fileName = context.attachmentName;

  // The send log, opened once: with a cover before the machine-wide lock (the covers name
  // contacts from it), else as the recording starts within the lock.
  std::unique_ptr<SendLog> ownLog;
  std::string logOpenError;
  SendLog* log = texts.cover ? LogOf(context, ownLog, logOpenError) : nullptr;

  // With a cover, each recipient's own fax (or one for all): made before the machine-wide
  // lock, so drawing never holds up another program's send.
  std::unique_ptr<CoverFaxSet> covers;
  std::vector<std::string> attachments(recipients.size(), attachment);
  if (texts.cover) {
    const std::map<std::string, std::string> contactNames = ContactNames(log);
    std::vector<CoverRecipient> named;
    for (const Recipient& recipient : recipients) {
      named.push_back(CoverRecipientOf(recipient, contactNames));
    }
    std::string error;
    if (context.makeCovers) {
      covers = context.makeCovers(attachment, named, account.szUsername, texts.subject, texts.body,
                                  error);
    } else {
      error = "这个程序不能生成封面";
    }
    if (!covers) {
      summary.detail = "无法生成封面：" + error;
      return Finish(summary, context, SubmitResult::Failed, summary.detail);
    }
    for (size_t i = 0; i < recipients.size(); ++i) attachments[i] = covers->For(i);
    summary.coverNote = covers->Note();
  }

  bool sent = false;
  {
    // One submission at a time on the machine: a submission of another process finishes
    // first. Released before the closing message box, which waits for the user.
    std::optional<SubmissionLock> machineWide(std::in_place);
    if (!texts.cover) log = LogOf(context, ownLog, logOpenError);
    SubmissionRecorder recorder(log, logOpenError, record, attachment, recipients);
    MailingTurn turn{machineWide, {}};
    sent = SendAll(recipients, texts, account, attachments, context, recorder, summary, turn);
    ReportProgress(context, 0, 0, "");
    if (!machineWide) machineWide.emplace();  // given up during a retry's wait
    recorder.Prune();
    summary.logError = recorder.Error();
    summary.logNotice = recorder.Notice();
    if (!machineWide->Held() && summary.logError.empty()) {
      summary.logError = machineWide->Error();
    }
  }
  ownLog.reset();  // closed before the closing message, which waits for the user
  if (!summary.logError.empty() && context.showMessages) {
    std::fprintf(stderr, "varnel: the send log: %s\n", summary.logError.c_str());
  }
  NotifySubmissionEnd();  // the rows are final: views of the log may refresh
  Finish(summary, context, sent ? SubmitResult::Sent : SubmitResult::Failed,
         sent                     ? kSucceeded
         : summary.outcomeUnknown ? kUnknownOutcomeMessage
                                  : kFailed);
  // Told once: the damaged file is gone from its place, so the next send finds a sound log.
  if (!summary.logNotice.empty() && context.showMessages) Tell(summary.logNotice);
  if (!summary.coverNote.empty() && context.showMessages) Tell(summary.coverNote);
  return summary;
}

}  // namespace

bool SubmissionRunning() { return SubmissionsUnderWay().load() > 0 || SubmissionLockBusy(); }

int AddSubmissionEndListener(std::function<void()> listener) {
  EndListeners& all = SubmissionEndListeners();
  std::lock_guard<std::mutex> guard(all.lock);
  const int id = all.next++;
  all.listeners.emplace(id, std::move(listener));
  return id;
}

void RemoveSubmissionEndListener(int id) {
  EndListeners& all = SubmissionEndListeners();
  std::lock_guard<std::mutex> guard(all.lock);
  all.listeners.erase(id);
}

SubmitSummary SubmitFax(const account::Account& account, const std::string& recipients,
                        const std::string& attachment, const SubmitContext& context) {
  SubmissionCount counted;
  std::lock_guard<std::mutex> slot(SubmissionSlot());
  return RunSubmission(account, recipients, attachment, context);
}

}  // namespace sending
