#pragma once
#include <string>
#include <string_view>
#include <vector>

// The recipients line of a send: its tokens, what each is sent as, and which numbers the
// account's gateway takes.

namespace sending {

// True when `text` consists only of the ASCII digits 0-9 (the empty text too).
bool IsFaxNumber(std::string_view text);

// Whether `text` holds a line break, a tab or another control character (below 0x20, or 0x7f):
// such text may not go into a job option or a mail header.
bool HasControlCharacter(std::string_view text);

// The tokens of a recipients line: separated by blanks and/or commas, a run of separators
// counting as one; no empty tokens. Except that a number written in groups keeps its blanks:
// a piece made only of digits, "-", "." and brackets joins the number before it (with one
// blank) when only blanks stand between them, either has fewer than kWholeNumberDigits digits
// (so is no whole fax number) and that number begins with "+" or "(" ("+86 10 1234 5678",
// "(010) 1234 5678") or the line separates its recipients with commas ("010 1234 5678, 020
// 8765 4321"). A piece starting with "+" always starts a number; one starting with "(" too,
// unless it follows a lone country code ("+86 (10) 1234 5678"). So "0101 0102" stays two
// numbers, as blanks between numbers have always separated them.
std::vector<std::string> SplitRecipients(std::string_view line);
inline constexpr int kWholeNumberDigits = 7;

// What one token of the recipients line is sent as.
struct Recipient {
  enum class Kind { FaxNumber, Mail, Refused };
  Kind kind = Kind::Refused;
  std::string address;  // the fax number (digits, "+" kept when allowed) or the mail address
  std::string reason;   // Refused: why, in the user's words (RefusalMessage's text in brackets)
};
// Digits are a fax number; a token with "@" a mail address; digits written in groups joined by
// single dashes, dots or blanks, the first group optionally in brackets ("(010) 1234-5678"),
// are the number without them; a leading "+" is kept only when `allowInternational`; anything
// else is refused with its reason.
Recipient ClassifyRecipient(const std::string& token, bool allowInternational);

// What the user is told about a refused token: "接收人无效：" + token + "（" + reason + "）".
std::string RefusalMessage(const std::string& token, const std::string& reason);

// Whether the gateway of `username`'s domain (its text from the first "@") takes fax numbers
// written with a leading "+", and the setting that allows them, in the user's words.
struct InternationalNumbers {
  bool allowed = false;
  std::string setting;  // e.g. "程序文件夹中 settings.ini 的 [gateway1] international=1"
};
InternationalNumbers InternationalNumbersFor(const std::string& username);
// Why `token` is refused when it is a well-formed "+" number that `username`'s gateway does not
// take (saying so and naming the setting); "" for any other token.
std::string InternationalNumberRefusal(const std::string& token, const std::string& username);

// A recipients line read for sending with `username`'s account: every token as it is sent, or
// the message for the first one refused (RefusalMessage; for a "+" number that the account's
// gateway does not take, the reason names the setting that allows it). Empty both when the
// line has no token.
struct RecipientsReading {
  std::vector<Recipient> recipients;
  std::string refusal;
};
RecipientsReading ReadRecipients(std::string_view line, const std::string& username);

// The name shown with an address: its text before the first "@" (all of it without one), cut
// to at most 99 bytes without splitting a UTF-8 letter.
std::string AddressName(std::string_view address);

}  // namespace sending
