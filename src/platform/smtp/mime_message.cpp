#include "platform/smtp/mime_message.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace platform {
namespace {

constexpr const char* kCrlf = "\r\n";
// UTF-8 bytes per encoded-word: 39 bytes are 52 base64 characters, so "=?UTF-8?B?...?=" is 64
// characters and "Subject: " plus one word stays within 78 columns.
constexpr size_t kBytesPerWord = 39;
// Plain ASCII header text longer than this is encoded instead, so no line gets long.
constexpr size_t kPlainHeaderMax = 64;
// Percent-encoded file name characters per RFC 2231 section line.
constexpr size_t kParameterSectionMax = 60;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

bool IsPrintableAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Control characters (line breaks above all) become blanks: a header value stays one header.
std::string WithoutControls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

// Pieces of at most `maxBytes` bytes, each cut before a UTF-8 continuation byte, never inside a
// letter (a malformed run longer than maxBytes is cut anyway, so the loop always advances).
std::vector<std::string_view> Utf8Pieces(std::string_view text, size_t maxBytes) {
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(text.size(), pos + maxBytes);
    if (end < text.size()) {
      size_t cut = end;
      while (cut > pos && IsContinuationByte(static_cast<unsigned char>(text[cut]))) --cut;
      if (cut > pos) end = cut;
    }
    pieces.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

// Encoded-words for `text`, separated by `separator`.
std::string EncodedWords(std::string_view text, const char* separator) {
  std::string out;
  for (std::string_view piece : Utf8Pieces(text, kBytesPerWord)) {
    if (!out.empty()) out += separator;
    out += "=?UTF-8?B?" + Base64(piece) + "?=";
  }
  return out;
}

bool NeedsEncodedWords(std::string_view text) {
  return !IsPrintableAscii(text) || text.find("=?") != std::string_view::npos ||
         text.size() > kPlainHeaderMax;
}

// A quoted-string: backslash before '"' and '\'.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// RFC 2231 value characters: attribute-char stays, everything else is %XX.
std::string PercentEncoded(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  static const std::string_view kKeep = "!#$&+-.^_`|~";
  std::string out;
  for (unsigned char c : text) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alnum || (c < 0x80 && kKeep.find(static_cast<char>(c)) != std::string_view::npos)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// filename*=UTF-8''... or, when long, filename*0*=UTF-8''...; filename*1*=... Sections end
// between letters, so a reader that decodes each section alone still gets whole letters.
std::string FileNameParameter(std::string_view fileName) {
  const std::string encoded = PercentEncoded(fileName);
  if (encoded.size() <= kParameterSectionMax) return ";\r\n filename*=UTF-8''" + encoded;
  std::vector<std::string> sections(1);
  for (size_t pos = 0; pos < fileName.size();) {
    size_t end = pos + 1;
    while (end < fileName.size() && IsContinuationByte(static_cast<unsigned char>(fileName[end]))) {
      ++end;
    }
    const std::string letter = PercentEncoded(fileName.substr(pos, end - pos));
    if (!sections.back().empty() && sections.back().size() + letter.size() > kParameterSectionMax) {
      sections.emplace_back();
    }
    sections.back() += letter;
    pos = end;
  }
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i) {
    out += ";\r\n filename*" + std::to_string(i) + "*=" + (i == 0 ? "UTF-8''" : "") + sections[i];
  }
  return out;
}

// Text with every line break (CRLF, CR or LF) as CRLF, as text/plain travels.
std::string CanonicalLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += kCrlf;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += kCrlf;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string RandomHex(size_t bytes) {
  static const char* kHex = "0123456789abcdef";
  std::random_device device;
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    unsigned value = device() & 0xFF;
    out += kHex[value >> 4];
    out += kHex[value & 0x0F];
  }
  return out;
}

// One body part: its headers, a blank line and the base64 body. The CRLF that ends the body
// belongs to the next boundary line, so an empty body still gets one.
std::string BodyPart(const std::string& boundary, const std::string& headers,
                     std::string_view bytes) {
  std::string body = Base64Lines(bytes);
  if (body.empty()) body = kCrlf;
  return "--" + boundary + kCrlf + headers + kCrlf + body;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Lines(std::string_view bytes, size_t lineLength) {
  const std::string encoded = Base64(bytes);
  std::string out;
  out.reserve(encoded.size() + encoded.size() / lineLength * 2 + 2);
  for (size_t pos = 0; pos < encoded.size(); pos += lineLength) {
    out.append(encoded, pos, lineLength);
    out += kCrlf;
  }
  return out;
}

std::string EncodeHeaderText(std::string_view text) {
  const std::string clean = WithoutControls(text);
  if (!NeedsEncodedWords(clean)) return clean;
  return EncodedWords(clean, "\r\n ");
}

std::string FormatAddress(std::string_view name, std::string_view address) {
  const std::string clean = WithoutControls(name);
  const std::string mailbox = "<" + std::string(address) + ">";
  if (clean.find_first_not_of(' ') == std::string::npos) return mailbox;
  if (!NeedsEncodedWords(clean)) return Quoted(clean) + " " + mailbox;
  return EncodedWords(clean, "\r\n ") + "\r\n " + mailbox;
}

std::string FormatMailDate(std::time_t when) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  long offset = local.tm_gmtoff / 60;  // minutes east of UTC
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld",
                kDays[local.tm_wday % 7], local.tm_mday, kMonths[local.tm_mon % 12],
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 60,
                offset % 60);
  return text;
}

std::string MakeMessageId(std::string_view fromAddress) {
  std::string domain;
  size_t at = fromAddress.rfind('@');
  if (at != std::string_view::npos) domain = std::string(fromAddress.substr(at + 1));
  bool usable = !domain.empty() && domain.front() != '.' && domain.back() != '.';
  for (char c : domain) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              c == '.' || c == '-';
    usable = usable && ok;
  }
  if (!usable) domain = "localhost";
  return "<" + RandomHex(16) + "." + std::to_string(static_cast<long long>(std::time(nullptr))) +
         "@" + domain + ">";
}

std::string MakeBoundary() { return "=_" + RandomHex(16); }

std::string ContentTypeForFile(std::string_view fileName) {
  std::string lower(fileName);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto endsWith = [&lower](std::string_view suffix) {
    return lower.size() >= suffix.size() &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(".tif") || endsWith(".tiff") ? "image/tiff" : "application/octet-stream";
}

std::string AttachmentHeaders(std::string_view fileName) {
  const std::string type = ContentTypeForFile(fileName);
  const std::string encoding = "Content-Transfer-Encoding: base64\r\n";
  if (IsPrintableAscii(fileName)) {
    const std::string quoted = Quoted(fileName);
    return "Content-Type: " + type + "; name=" + quoted + kCrlf + encoding +
           "Content-Disposition: attachment; filename=" + quoted + kCrlf;
  }
  return "Content-Type: " + type + ";\r\n name=\"" + EncodedWords(fileName, "\r\n ") + "\"" +
         kCrlf + encoding + "Content-Disposition: attachment" + FileNameParameter(fileName) + kCrlf;
}

std::string BuildMimeMessage(const MailMessage& message) {
  std::string out;
  out += "From: " + FormatAddress(message.fromName, message.fromAddress) + kCrlf;
  out += "To: " + FormatAddress(message.toName, message.toAddress) + kCrlf;
  out += "Subject: " + EncodeHeaderText(message.subject) + kCrlf;
  out += "Date: " + message.date + kCrlf;
  out += "Message-ID: " + message.messageId + kCrlf;
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + message.boundary + "\"\r\n";
  out += kCrlf;
  out += "This is a multi-part message in MIME format.\r\n";
  const std::string textHeaders =
      "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n";
  // A multipart needs a part: a message without text and attachment gets an empty text.
  if (message.hasText || message.attachments.empty()) {
    out += BodyPart(message.boundary, textHeaders, CanonicalLines(message.text));
  }
  for (const MailAttachment& attachment : message.attachments) {
    out += BodyPart(message.boundary, AttachmentHeaders(attachment.fileName), attachment.bytes);
  }
  out += "--" + message.boundary + "--\r\n";
  return out;
}

}  // namespace platform
