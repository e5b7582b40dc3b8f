// SubmitFax: the send dialog, then one message per recipient through the gateway.
//
// Threads: SubmitFax runs on a worker or the job listener's thread, never on the UI thread
// (the network conversation would freeze the window). It holds the submission slot from the
// dialog to the last message, so a second submission waits for the first; that is safe only
// because the UI thread never takes the slot: the dialog and the message boxes it waits for
// are shown there.
#include "sending/submit_fax.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "account/account_file.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/smtp/cmysmtp.h"

namespace sending {
namespace {

constexpr const char* kCaption = "提示";
constexpr const char* kFailed = "提交传真失败！";
constexpr const char* kSucceeded = "提交传真成功！";
constexpr const char* kInvalidRecipient = "接收人无效：";

struct Handlers {
  std::mutex lock;
  SendDialogHandler dialog;
  SendProgressHandler progress;
};

Handlers& InstalledHandlers() {
  static Handlers handlers;
  return handlers;
}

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

void ReportProgress(int index, int count, const std::string& recipient) {
  SendProgressHandler progress;
  {
    std::lock_guard<std::mutex> guard(InstalledHandlers().lock);
    progress = InstalledHandlers().progress;
  }
  if (progress) progress(index, count, recipient);
}

void Tell(const std::string& text) {
  platform::ShowMessage(text, kCaption, platform::MessageIcon::None, false);
}

// Whether the gateway of `username`'s domain (its text from the first "@") takes numbers
// with a leading "+".
bool GatewayAllowsInternational(const std::string& username) {
  size_t at = username.find('@');
  if (at == std::string::npos) return false;
  const std::string domain = username.substr(at);
  for (const platform::GatewayRow& row : platform::GetSettings().gateways) {
    if (strcasecmp(row.domain.c_str(), domain.c_str()) == 0) return row.allowInternational;
  }
  return false;
}

bool IsReadableFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::ifstream(path).good();
}

// Line breaks cannot stand in the account file's line, and they separate like blanks.
std::string OnOneLine(std::string line) {
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

// Mails `attachment` to every recipient in order; false at the first refused message.
bool SendAll(const std::vector<Recipient>& recipients, const SendDialogTexts& texts,
             const std::string& szServer, const std::string& mailbox, const std::string& szUsername,
             const std::string& szPassword, const std::string& attachment) {
  platform::CMySmtp smtp;
  const int count = static_cast<int>(recipients.size());
  for (int i = 0; i < count; ++i) {
    const Recipient& recipient = recipients[i];
    ReportProgress(i + 1, count, recipient.address);
    smtp.SetServer(szServer);
    if (recipient.kind == Recipient::Kind::FaxNumber) {
      // The gateway's convention: the number is the subject of a mail to its intake mailbox.
      smtp.SetTo(mailbox, AddressName(mailbox));
      smtp.SetUser(szUsername);
      smtp.SetPassword(szPassword);
      smtp.SetSubject(recipient.address);
      smtp.SetFrom(szUsername, AddressName(szUsername));
      smtp.AddAttach(attachment);
    } else {
      smtp.SetTo(recipient.address, AddressName(recipient.address));
      smtp.SetUser(szUsername);
      smtp.SetPassword(szPassword);
      smtp.SetSubject(texts.subject);
      smtp.SetFrom(szUsername, AddressName(szUsername));
      smtp.SetText(texts.body);
      smtp.AddAttach(attachment);
    }
    if (smtp.Send() != 0) {
      // The box only says that it failed; the reason (never the password) goes to the log.
      std::fprintf(stderr, "varnel: sending the fax to %s failed: %s\n", recipient.address.c_str(),
                   smtp.LastError().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

SendDialogHandler SetSendDialogHandler(SendDialogHandler handler) {
  std::lock_guard<std::mutex> guard(InstalledHandlers().lock);
  std::swap(InstalledHandlers().dialog, handler);
  return handler;
}

SendProgressHandler SetSendProgressHandler(SendProgressHandler handler) {
  std::lock_guard<std::mutex> guard(InstalledHandlers().lock);
  std::swap(InstalledHandlers().progress, handler);
  return handler;
}

bool SubmissionRunning() { return SubmissionsUnderWay().load() > 0; }

void SubmitFax(const std::string& szServer, const std::string& mailbox,
               const std::string& szUsername, const std::string& szPassword,
               const std::string& szFaxnumber, const std::string& attachment) {
  SubmissionCount counted;
  std::lock_guard<std::mutex> slot(SubmissionSlot());

  SendDialogHandler dialog;
  {
    std::lock_guard<std::mutex> guard(InstalledHandlers().lock);
    dialog = InstalledHandlers().dialog;
  }
  if (!dialog) return;  // no UI to confirm with: nothing is sent
  SendDialogTexts texts;
  texts.recipients = szFaxnumber;
  if (dialog(texts, attachment) != 1) return;

  // Stored first, so the line is offered again even when the send then fails.
  texts.recipients = OnOneLine(texts.recipients);
  platform::WriteProfileString(account::kFaxSection, account::kFaxWriteKey, texts.recipients,
                               account::AccountFilePath());

  const std::vector<std::string> tokens = SplitRecipients(texts.recipients);
  if (tokens.empty()) return;
  // Every token is checked before the first message, so a typing error sends nothing rather
  // than some of the messages.
  const bool international = GatewayAllowsInternational(szUsername);
  std::vector<Recipient> recipients;
  for (const std::string& token : tokens) {
    Recipient recipient = ClassifyRecipient(token, international);
    if (recipient.kind == Recipient::Kind::Refused) {
      Tell(kInvalidRecipient + token);
      return;
    }
    recipients.push_back(std::move(recipient));
  }
  if (!IsReadableFile(attachment)) {
    Tell(kFailed);
    return;
  }

  bool sent = SendAll(recipients, texts, szServer, mailbox, szUsername, szPassword, attachment);
  ReportProgress(0, 0, "");
  Tell(sent ? kSucceeded : kFailed);
}

}  // namespace sending
