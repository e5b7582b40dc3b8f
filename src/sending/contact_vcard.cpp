// Reading vCards (RFC 2426 / RFC 6350, and the older 2.1 form phones still export).
#include <QString>
#include <cctype>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "sending/contact_import.h"

namespace sending {
namespace {

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which the bytes of UTF-8 text are where char is
  // signed, hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The physical lines, without their CR LF or LF.
std::vector<std::string> PhysicalLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // With "<=" a text ending in a line break gives a last empty line: "a\n" yields "a" and "".
  // Setting start to end + 1 then passes the size and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// One logical line taken apart. The value stays raw here: ValueText needs the encoding and charset
// to turn it into text, and TakeProperty looks in the types for "fax".
struct Property {
  std::string name;                // upper case, group dropped ("item1.TEL" is TEL)
  std::vector<std::string> types;  // lower case: TYPE=a,b values and 2.1's bare parameters
  std::string encoding;            // lower case ENCODING value
  std::string charset;             // lower case CHARSET value
  std::string value;
};

// Splits at `separator` outside double quotes.
std::vector<std::string> SplitOutsideQuotes(const std::string& text, char separator) {
  // Beginning with one empty part means the result is never empty, so ParseProperty may take
  // parts.front(). Quotes are kept in the parts for Unquoted to remove.
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == separator && !quoted) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// Turns "item1.TEL;TYPE=WORK,FAX:010-123" into name TEL, types "work" and "fax", value "010-123".
// False means the line has no colon to split at, and ParseVCards passes over it.
bool ParseProperty(const std::string& line, Property& property) {
  // The value starts after the first colon outside a quoted parameter value.
  bool quoted = false;
  size_t colon = std::string::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  property.value = line.substr(colon + 1);
  std::vector<std::string> parts = SplitOutsideQuotes(line.substr(0, colon), ';');
  std::string name = Trimmed(parts.front());
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  property.name = QString::fromStdString(name).toUpper().toStdString();
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string parameter = Trimmed(parts[i]);
    const size_t equals = parameter.find('=');
    // For a bare parameter `equals` is npos, and substr(0, npos) gives the whole of it as the key.
    const std::string key = Lower(Trimmed(parameter.substr(0, equals)));
    if (equals == std::string::npos) {
      property.types.push_back(key);  // 2.1: TEL;WORK;FAX
      // The encoding may stand without "ENCODING=" as well. It also lands among the types, where
      // only "fax" is looked for.
      if (key == "quoted-printable") property.encoding = key;
      continue;
    }
    // The outer quotes go before the split below, so TYPE="work,fax" gives two types and not one.
    const std::string value = Lower(Unquoted(Trimmed(parameter.substr(equals + 1))));
    if (key == "type") {
      for (const std::string& type : SplitOutsideQuotes(value, ',')) {
        property.types.push_back(Trimmed(Unquoted(type)));
      }
    } else if (key == "encoding") {
      property.encoding = value;
    } else if (key == "charset") {
      property.charset = value;
    }
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Yields bytes, not characters: "=E5=BC=A0" becomes the three UTF-8 bytes of "张". A "=" without
// two hex digits after it is dropped and the text behind it kept.
std::string DecodeQuotedPrintable(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else if (text[i] != '=') {
      bytes += text[i];
    }
  }
  return bytes;
}

// Backslash escapes of 3.0 and 4.0 values: \, \; \\ and \n.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      // An escaped line break becomes a blank because contact fields are single lines, and
      // CheckContact refuses a name with a break in it.
      out += (next == 'n' || next == 'N') ? ' ' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The first component of a structured value (N, ORG): up to the first unescaped ";".
std::vector<std::string> Components(const std::string& value) {
  // At least one part is returned even for an empty value, which lets TakeProperty call front() on
  // an ORG. The later parts are kept because NameFromParts needs the second one.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // An escape is copied whole and undone only after the split, so "A\;B;C" gives "A;B" and
      // "C".
      parts.back() += value.substr(i, 2);
      ++i;
    } else if (value[i] == ';') {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  for (std::string& part : parts) part = Trimmed(Unescaped(part));
  return parts;
}

// The value's text: quoted-printable decoded, GBK converted (by its CHARSET, or because its
// bytes are no UTF-8), escapes undone by the caller.
std::string ValueText(const Property& property) {
  // Quoted-printable text is plain ASCII while DecodeContactText looks at the file, so the
  // encoding of the bytes behind it shows only once they are decoded here.
  std::string bytes = property.encoding == "quoted-printable"
                          ? DecodeQuotedPrintable(property.value)
                          : property.value;
  const bool gbk = property.charset == "gbk" || property.charset == "gb2312" ||
                   property.charset == "gb18030" ||
                   QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                       .contains(QChar::ReplacementCharacter);
  return gbk ? platform::GbkToUtf8(bytes) : bytes;
}

// A name from N: family and given name; "张三" for Chinese, "John Smith" for Latin letters.
std::string NameFromParts(const std::vector<std::string>& parts) {
  const std::string family = parts.empty() ? "" : parts[0];
  const std::string given = parts.size() > 1 ? parts[1] : "";
  // With one of the two missing, the other is the whole name and no blank is added.
  if (family.empty() || given.empty()) return family + given;
  // Chinese characters do not survive toLatin1, so the comparison fails and "张;三" is joined as
  // "张三"; "Smith;John" comes through unchanged and becomes "John Smith".
  const bool latin =
      QString::fromStdString(family + given).toLatin1().toStdString() == family + given;
  return latin ? given + " " + family : family + given;
}

// Gathers the card being read. TakeProperty fills a field only while it is empty, so the first
// value that is not blank wins. The name from N is kept apart because N may come before FN, and
// finish() prefers FN.
struct Card {
  std::string name, nameFromParts, company, fax, email;
};

// Joins folded lines, and 2.1's quoted-printable soft line breaks ("=" at a line's end).
std::vector<std::string> LogicalLines(const std::string& text) {
  std::vector<std::string> logical;
  bool softBreak = false;
  for (const std::string& line : PhysicalLines(text)) {
    if (!logical.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      // Only the one blank or tab that marks the fold is removed: "TEL;FAX:010" followed by "
      // 1234" gives "TEL;FAX:0101234", and further blanks belong to the value.
      logical.back() += line.substr(1);
    } else if (softBreak && !logical.empty()) {
      // softBreak is set only when that line ends in "=", so there is one to remove.
      logical.back().pop_back();  // the "="
      logical.back() += line;
    } else {
      logical.push_back(line);
    }
    // Worked out again from the joined line each time, so a value can run over several breaks. The
    // part before the colon must name quoted-printable, since elsewhere a final "=" is data, such
    // as the padding of base64.
    const std::string& last = logical.back();
    const std::string head = Lower(last.substr(0, last.find(':')));
    softBreak =
        !last.empty() && last.back() == '=' && head.find("quoted-printable") != std::string::npos;
  }
  return logical;
}

void TakeProperty(const Property& property, Card& card) {
  // Only the transfer encoding is undone here. Escapes wait for each branch, because N and ORG
  // must still tell "\;" from a separating ";".
  const std::string value = ValueText(property);
  if (property.name == "FN") {
    if (card.name.empty()) card.name = Trimmed(Unescaped(value));
  } else if (property.name == "N") {
    if (card.nameFromParts.empty()) card.nameFromParts = NameFromParts(Components(value));
  } else if (property.name == "ORG") {
    if (card.company.empty()) card.company = Components(value).front();
  } else if (property.name == "TEL") {
    // A TEL without the fax type is passed over, so a card with only a voice number keeps an empty
    // fax field, for which CheckContact refuses it on import.
    bool fax = false;
    for (const std::string& type : property.types) fax = fax || type == "fax";
    if (fax && card.fax.empty()) card.fax = Trimmed(Unescaped(value));
  } else if (property.name == "EMAIL") {
    if (card.email.empty()) card.email = Trimmed(Unescaped(value));
  }
}

}  // namespace

ParsedContacts ParseVCards(const std::string& text) {
  ParsedContacts parsed;
  bool inCard = false;
  int count = 0;
  Card card;
  // Ends the current card at its END, at the next BEGIN or at the end of the text. Clearing inCard
  // keeps a stray END from reporting the same card twice.
  auto finish = [&] {
    Contact contact;
    contact.name = card.name.empty() ? card.nameFromParts : card.name;
    contact.company = card.company;
    contact.fax = card.fax;
    contact.email = card.email;
    parsed.entries.push_back({contact, "第 " + std::to_string(count) + " 张名片"});
    inCard = false;
  };
  for (const std::string& line : LogicalLines(text)) {
    Property property;
    if (!ParseProperty(line, property)) continue;
    const std::string value = Lower(Trimmed(property.value));
    if (property.name == "BEGIN" && value == "vcard") {
      if (inCard) finish();  // a card without END: it ends where the next begins
      inCard = true;
      // Without a fresh Card, fields would carry over from the card before, as TakeProperty does
      // not overwrite filled ones.
      card = Card{};
      ++count;
    } else if (property.name == "END" && value == "vcard") {
      if (inCard) finish();
    } else if (inCard) {
      TakeProperty(property, card);
    }
  }
  // A text cut off before its last END still gives that card.
  if (inCard) finish();
  // Only a text without any BEGIN fails as a whole; a card with no usable field still becomes an
  // entry, so that the import can name it and say why it was skipped.
  if (count == 0) parsed.error = "文件中没有名片（BEGIN:VCARD）";
  return parsed;
}

}  // namespace sending
