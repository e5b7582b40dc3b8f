#pragma once
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Builds the mail that CMySmtp uploads: RFC 5322 headers and a MIME multipart/mixed body with
// CRLF lines. Texts are UTF-8; what is not plain ASCII goes out as RFC 2047 encoded-words
// (headers) or RFC 2231 parameters (file names), and every body part is base64.

namespace platform {

struct MailAttachment {
  std::string fileName;  // the name the receiver sees (no folder)
  std::string bytes;
};

struct MailMessage {
  std::string fromAddress, fromName;
  std::string toAddress, toName;
  std::string subject;
  bool hasText = false;  // a text/plain part is added only when a text was set
  std::string text;
  std::vector<MailAttachment> attachments;
  std::string date;       // FormatMailDate(...)
  std::string messageId;  // "<...>", MakeMessageId(...)
  std::string boundary;   // MakeBoundary(); must not occur in any part
};

// Standard base64 with padding, in one piece.
std::string Base64(std::string_view bytes);
// Base64 cut into lines of `lineLength` characters, each ending in CRLF.
std::string Base64Lines(std::string_view bytes, size_t lineLength = 76);

// A header value for unstructured text (Subject). Plain ASCII that fits stays as it is; other
// text becomes UTF-8 "B" encoded-words of at most 75 characters, one per folded line, never
// splitting a UTF-8 letter. Line breaks and other control characters become blanks, so a
// value can never start another header.
std::string EncodeHeaderText(std::string_view text);

// "name" <address>, the name quoted (ASCII) or as encoded-words; just <address> without name.
std::string FormatAddress(std::string_view name, std::string_view address);

// RFC 5322 date in local time with its zone offset, English day and month names whatever the
// locale: "Mon, 5 Jan 2026 09:03:07 +0800".
std::string FormatMailDate(std::time_t when);

// "<random.time@domain>" with the domain of `fromAddress` (after its last "@"), "localhost"
// when it has none that can stand in a message id.
std::string MakeMessageId(std::string_view fromAddress);

// A fresh random boundary. It starts with "=_", which base64 never produces, so it cannot
// occur inside a part.
std::string MakeBoundary();

// image/tiff for .tif and .tiff (any letter case), application/octet-stream otherwise.
std::string ContentTypeForFile(std::string_view fileName);

// The Content-Type and Content-Disposition lines of an attachment, with the name as plain
// quoted parameters (printable ASCII) or as filename*= (RFC 2231, continued over lines when
// long) plus an encoded-word name= for older readers. Each line ends in CRLF.
std::string AttachmentHeaders(std::string_view fileName);

// The whole message, headers and body, CRLF lines.
std::string BuildMimeMessage(const MailMessage& message);

}  // namespace platform
