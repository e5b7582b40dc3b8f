#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The last step of every send: the send dialog, then one message per recipient through the
// gateway. No widgets here: the dialog and the progress window are reached through handlers
// that the UI installs (send_fax_dialog.h) and tests replace.

namespace sending {

// True when `text` consists only of the ASCII digits 0-9 (the empty text too).
bool IsFaxNumber(std::string_view text);

// The tokens of a recipients line: separated by blanks and/or commas, a run of separators
// counting as one; no empty tokens.
std::vector<std::string> SplitRecipients(std::string_view line);

// What one token of the recipients line is sent as.
struct Recipient {
  enum class Kind { FaxNumber, Mail, Refused };
  Kind kind = Kind::Refused;
  std::string address;  // the fax number (digits, "+" kept when allowed) or the mail address
};
// Digits are a fax number; a token with "@" a mail address; digits written with dashes, blanks
// or dots are the number without them; a leading "+" is kept only when `allowInternational`;
// anything else is refused.
Recipient ClassifyRecipient(const std::string& token, bool allowInternational);

// The name shown with an address: its text before the first "@" (all of it without one), cut
// to at most 99 bytes without splitting a UTF-8 letter.
std::string AddressName(std::string_view address);

// The texts of the send dialog: in, the recipients line to offer; out, what the user confirmed.
struct SendDialogTexts {
  std::string recipients;
  std::string subject;
  std::string body;
};
// Runs the send dialog for `attachment` (its 预览 and 保存传真 buttons use it) and waits for it:
// 1 for "发送" with `texts` filled, 0 for "取消". Called on the submitting thread; the installed
// handler shows the dialog on the UI thread without owner.
using SendDialogHandler = std::function<int(SendDialogTexts& texts, const std::string& attachment)>;
SendDialogHandler SetSendDialogHandler(SendDialogHandler handler);

// Tells the user how far a submission is: `index` (1-based) of `count` is going to
// `recipient`; index 0 means the submission ended (the progress window closes). Must not
// block the caller.
using SendProgressHandler = std::function<void(int index, int count, const std::string& recipient)>;
SendProgressHandler SetSendProgressHandler(SendProgressHandler handler);

// Shows the send dialog with `szFaxnumber`; on "发送" stores the recipients line in the
// account file (key "FaxNumber" of "传真号码:"), checks every token, then mails `attachment`
// once per recipient through `szServer` as `szUsername`: a fax number to `mailbox` with the
// number as subject, an address directly with the dialog's subject and text. Stops at the
// first failure ("提交传真失败！"), ends with "提交传真成功！" (caption "提示", no owner).
// Runs on the caller's thread, which must not be the UI thread. Only one submission runs at a
// time: a second caller waits for the first to end.
void SubmitFax(const std::string& szServer, const std::string& mailbox,
               const std::string& szUsername, const std::string& szPassword,
               const std::string& szFaxnumber, const std::string& attachment);

// Whether a submission is running now (the editor refuses a second one instead of waiting).
bool SubmissionRunning();

}  // namespace sending
