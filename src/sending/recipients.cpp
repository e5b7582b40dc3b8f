// Reading the recipients line of the send dialog: tokens, fax numbers, mail addresses.
#include "sending/recipients.h"

#include <cstring>
#include <optional>

namespace sending {
namespace {

constexpr size_t kNameBytes = 99;  // a 100-byte name buffer

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The digits of groups of digits joined by single '-', '.' or blanks ("010-1234.5678");
// nullopt for anything else (empty, a separator at either end, two in a row, other letters).
std::optional<std::string> DigitGroups(std::string_view text) {
  std::string digits;
  bool afterDigit = false;
  for (char c : text) {
    if (IsDigit(c)) {
      digits += c;
      afterDigit = true;
    } else if ((c == '-' || c == '.' || c == ' ') && afterDigit) {
      afterDigit = false;
    } else {
      return std::nullopt;
    }
  }
  if (!afterDigit) return std::nullopt;
  return digits;
}

// One "@" with text on both sides, no blanks or control characters, and none of the characters
// that would end the SMTP command or break the header's <address> form. UTF-8 letters may stand.
bool IsMailAddress(std::string_view token) {
  size_t at = token.find('@');
  if (at == 0 || at + 1 >= token.size() || token.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  for (unsigned char c : token) {
    if (c <= 0x20 || c == 0x7F || std::strchr("<>\"\\(),;", c) != nullptr) return false;
  }
  return true;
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
  std::vector<std::string> tokens;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsSeparator(line[pos])) ++pos;
    size_t end = pos;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    if (end > pos) tokens.emplace_back(line.substr(pos, end - pos));
    pos = end;
  }
  return tokens;
}

Recipient ClassifyRecipient(const std::string& token, bool allowInternational) {
  Recipient refused;
  if (token.empty()) return refused;
  if (token.find('@') != std::string::npos) {
    if (!IsMailAddress(token)) return refused;
    return {Recipient::Kind::Mail, token};
  }
  const bool international = token.front() == '+';
  std::optional<std::string> digits =
      DigitGroups(international ? std::string_view(token).substr(1) : std::string_view(token));
  if (!digits) return refused;
  if (!international) return {Recipient::Kind::FaxNumber, *digits};
  if (!allowInternational) return refused;
  return {Recipient::Kind::FaxNumber, "+" + *digits};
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
