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

// The name shown with an address: its text before the first "@" (all of it without one), cut
// to at most 99 bytes without splitting a UTF-8 letter.
std::string AddressName(std::string_view address);

}  // namespace sending
