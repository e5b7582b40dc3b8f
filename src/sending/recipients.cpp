// Reading the recipients line of the send dialog: tokens, fax numbers, mail addresses.
#include "sending/recipients.h"

#include <cstring>
#include <optional>

namespace sending {
namespace {

constexpr size_t kNameBytes = 99;  // a 100-byte name buffer
// More digits than any dialled fax number (15 of an international number, its prefix and a
// line's own prefix).
constexpr size_t kMostNumberDigits = 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

bool IsGroupSeparator(char c) { return c == '-' || c == '.' || c == ' '; }

// Only what a number written in groups is made of (blanks included: a joined token has them).
bool IsNumberPiece(std::string_view text) {
  for (char c : text) {
    if (!IsDigit(c) && !IsGroupSeparator(c) && c != '(' && c != ')' && c != '+') return false;
  }
  return !text.empty();
}

int DigitCount(std::string_view text) {
  int count = 0;
  for (char c : text) count += IsDigit(c) ? 1 : 0;
  return count;
}

// Whether `piece`, after blanks alone, continues the number `token` (SplitRecipients).
// `commas`: the line separates its recipients with commas.
bool ContinuesNumber(std::string_view token, std::string_view piece, bool commas) {
  if (!IsNumberPiece(token) || !IsNumberPiece(piece) || piece.front() == '+') return false;
  const bool written = token.front() == '+' || token.front() == '(';
  if (!written && !commas) return false;  // "0101 0102": two numbers
  if (piece.front() == '(') return token.front() == '+' && DigitCount(token) < kWholeNumberDigits;
  return DigitCount(token) < kWholeNumberDigits || DigitCount(piece) < kWholeNumberDigits;
}

// The letter of UTF-8 text starting at `pos` (one to four bytes).
std::string_view LetterAt(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 1;
  return text.substr(pos, length);
}

// The digits of groups of digits joined by single '-', '.' or blanks, one group optionally in
// brackets ("(010) 1234-5678", "010-1234.5678"); nullopt with `why` set for anything else.
std::optional<std::string> DigitGroups(std::string_view text, std::string& why) {
  constexpr const char* kBadSeparator = "分隔符（空格、-、.）不能在开头、结尾或连用";
  constexpr const char* kBadBrackets = "括号只能有一对，括住一组数字";
  std::string digits;
  bool afterGroup = false;  // a digit or ")" just before: a separator may follow
  bool inBrackets = false;
  bool bracketsUsed = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      digits += c;  // also straight after ")": "(010)1234"
      afterGroup = true;
    } else if (IsGroupSeparator(c)) {
      if (!afterGroup || inBrackets) {
        why = inBrackets ? kBadBrackets : kBadSeparator;
        return std::nullopt;
      }
      afterGroup = false;
    } else if (c == '(') {
      if (bracketsUsed || (i > 0 && !IsGroupSeparator(text[i - 1]))) {
        why = kBadBrackets;
        return std::nullopt;
      }
      inBrackets = bracketsUsed = true;
      afterGroup = false;
    } else if (c == ')') {
      if (!inBrackets || !IsDigit(text[i - 1])) {
        why = kBadBrackets;
        return std::nullopt;
      }
      inBrackets = false;
      afterGroup = true;
    } else if (c == '+') {
      why = "“+”只能写在号码开头";
      return std::nullopt;
    } else {
      why = "含有“" + std::string(LetterAt(text, i)) +
            "”，传真号码只能由数字组成，可用空格、-、. 或括号分组";
      return std::nullopt;
    }
  }
  if (inBrackets) {
    why = kBadBrackets;
  } else if (digits.empty()) {
    why = "没有号码";
  } else if (!afterGroup) {
    why = kBadSeparator;
  } else {
    return digits;
  }
  return std::nullopt;
}

// One "@" with text on both sides, no blanks or control characters, and none of the characters
// that would end the SMTP command or break the header's <address> form. UTF-8 letters may stand.
// "" when it is one, else why not.
std::string MailAddressProblem(std::string_view token) {
  size_t at = token.find('@');
  if (at == 0 || at + 1 >= token.size()) return "邮件地址的“@”前后都要有文字";
  if (token.find('@', at + 1) != std::string_view::npos) return "邮件地址只能有一个“@”";
  for (unsigned char c : token) {
    if (c <= 0x20 || c == 0x7F || std::strchr("<>\"\\(),;", c) != nullptr) {
      return "邮件地址不能含有空白、控制字符或 < > \" \\ ( ) , ; 这些字符";
    }
  }
  return "";
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool IsFaxNumber(std::string_view text) {
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

std::vector<std::string> SplitRecipients(std::string_view line) {
  const bool commas = line.find(',') != std::string_view::npos;
  std::vector<std::string> tokens;
  size_t pos = 0;
  while (pos < line.size()) {
    bool comma = false;
    for (; pos < line.size() && IsSeparator(line[pos]); ++pos) {
      if (line[pos] == ',') comma = true;
    }
    size_t end = pos;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    if (end == pos) break;
    const std::string_view piece = line.substr(pos, end - pos);
    if (!tokens.empty() && !comma && ContinuesNumber(tokens.back(), piece, commas)) {
      tokens.back() += ' ';
      tokens.back() += piece;
    } else {
      tokens.emplace_back(piece);
    }
    pos = end;
  }
  return tokens;
}

Recipient ClassifyRecipient(const std::string& token, bool allowInternational) {
  Recipient refused;
  if (token.empty()) {
    refused.reason = "空的接收人";
    return refused;
  }
  if (token.find('@') != std::string::npos) {
    refused.reason = MailAddressProblem(token);
    if (!refused.reason.empty()) return refused;
    return {Recipient::Kind::Mail, token, ""};
  }
  const char first = token.front();
  if (!IsDigit(first) && first != '+' && first != '(' && !IsNumberPiece(token)) {
    refused.reason = "既不是传真号码也不是邮件地址：号码只能由数字组成，邮件地址要有“@”";
    return refused;
  }
  const bool international = first == '+';
  if (international && token.size() == 1) {
    refused.reason = "“+”后面没有号码";
    return refused;
  }
  std::optional<std::string> digits = DigitGroups(
      international ? std::string_view(token).substr(1) : std::string_view(token), refused.reason);
  if (!digits) return refused;
  if (digits->size() > kMostNumberDigits) {
    // Most likely two numbers written in groups with only blanks between them.
    refused.reason =
        "号码超过 " + std::to_string(kMostNumberDigits) + " 位数字：几个号码之间请用逗号分隔";
    return refused;
  }
  if (!international) return {Recipient::Kind::FaxNumber, *digits, ""};
  if (!allowInternational) {
    refused.reason = "网关未开启以 + 开头的国际号码";
    return refused;
  }
  return {Recipient::Kind::FaxNumber, "+" + *digits, ""};
}

std::string RefusalMessage(const std::string& token, const std::string& reason) {
  return "接收人无效：" + token + (reason.empty() ? "" : "（" + reason + "）");
}

std::string AddressName(std::string_view address) {
  std::string_view name = address.substr(0, address.find('@'));
  if (name.size() <= kNameBytes) return std::string(name);
  size_t cut = kNameBytes;
  // Step back over UTF-8 continuation bytes so the last letter stays whole.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

}  // namespace sending
