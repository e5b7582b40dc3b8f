/*
 * Collects the fields of one mail, checks them, builds the MIME text and passes it to DeliverMail.
 * The setters store values, and SetServer also picks the connection options. Send then runs
 * CheckFields, BuildMessage and the transfer in that order, and the first step to fail ends it. A
 * local failure returns -1 with reply code 0, while a transfer's code, error and flags are copied
 * to where the getters read them. Server, login, sender and options stay for the next Send;
 * recipient, subject, text and attachments do not.
 */
#include "platform/smtp/cmysmtp.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/settings.h"
#include "platform/smtp/mime_message.h"
#include "platform/smtp/server_address.h"
#include "platform/smtp/smtp_transfer.h"

namespace platform {
namespace {

// Failures found before any connection is made.
constexpr int kLocalFailure = -1;

// An address that goes into the envelope and a header as it is: it needs an "@" with text on
// both sides and nothing that could end the command or the header, or break the <...> form.
bool IsUsableMailbox(const std::string& address) {
  size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == address.size()) return false;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fail the <= 0x20 test.
  // That test also refuses NUL, which strchr would otherwise find as its own terminator.
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7F) return false;
    if (std::strchr("<>\"\\(),;", c) != nullptr) return false;
  }
  return true;
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole file, or nullopt when it is not a regular file that can be read to its end.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::error_code error;
  // The error_code form returns false for a missing path instead of throwing. An empty file passes
  // and gives an empty string, not nullopt.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

SmtpOptions SmtpOptionsForServer(const std::string& server) {
  const Settings& settings = GetSettings();
  SmtpOptions options;
  options.defaultPort = settings.smtpPort;
  options.caFile = settings.caFile;
  options.connectTimeoutSeconds = settings.connectTimeoutSeconds;
  options.transferTimeoutSeconds = settings.transferTimeoutSeconds;
  std::optional<ServerAddress> address = ParseServerAddress(server, options.defaultPort);
  // A server text that does not parse gets no loopback allowance; CheckFields refuses it later.
  options.allowPlainAuth = address && IsLoopbackHost(address->host);
  for (const GatewayRow& row : settings.gateways) {
    // The whole text is compared, ignoring case but not the port: a row "Mail:25" matches
    // "mail:25" but not "mail".
    if (row.plainAuth && strcasecmp(row.server.c_str(), server.c_str()) == 0) {
      options.allowPlainAuth = true;
    }
  }
  return options;
}

CMySmtp::CMySmtp() = default;  // libcurl is loaded by the first transfer

CMySmtp::~CMySmtp() = default;

void CMySmtp::SetServer(const std::string& server) {
  server_ = server;
  // Options given through SetOptions win, whether it is called before or after this.
  if (!optionsSet_) options_ = SmtpOptionsForServer(server);
}

void CMySmtp::SetUser(const std::string& user) { user_ = user; }

void CMySmtp::SetPassword(const std::string& password) { password_ = password; }

void CMySmtp::SetFrom(const std::string& address, const std::string& name) {
  fromAddress_ = address;
  fromName_ = name;
}

void CMySmtp::SetTo(const std::string& address, const std::string& name) {
  toAddress_ = address;
  toName_ = name;
}

void CMySmtp::SetSubject(const std::string& subject) { subject_ = subject; }

void CMySmtp::SetText(const std::string& text) {
  text_ = text;
  // Kept apart from the text, so SetText("") still counts as having a text.
  hasText_ = true;
}

void CMySmtp::AddAttach(const std::string& path, const std::string& name) {
  attachments_.push_back({path, name});
}

void CMySmtp::SetOptions(const SmtpOptions& options) {
  options_ = options;
  optionsSet_ = true;
}

int CMySmtp::Send() {
  lastError_.clear();
  outcomeUnknown_ = false;
  failurePassing_ = false;
  lastReply_ = 0;
  // One message per Send: whatever happens, the next one starts without this one's fields.
  struct ClearAfter {
    CMySmtp* smtp;
    // Runs on every return path, so after a local failure too the caller must set the recipient,
    // text and attachments again before another try.
    ~ClearAfter() {
      smtp->toAddress_.clear();
      smtp->toName_.clear();
      smtp->subject_.clear();
      smtp->text_.clear();
      smtp->hasText_ = false;
      smtp->attachments_.clear();
    }
  } clearAfter{this};

  const std::optional<ServerAddress> address = CheckFields();
  if (!address) return kLocalFailure;
  const std::optional<std::string> mail = BuildMessage();
  if (!mail) return kLocalFailure;
  const SmtpDelivery delivery = DeliverMail(
      SmtpEnvelope{*address, fromAddress_, toAddress_, user_, password_}, *mail, options_);
  outcomeUnknown_ = delivery.outcomeUnknown;
  failurePassing_ = delivery.passing;
  lastReply_ = delivery.reply;
  lastError_ = delivery.error;
  return delivery.code;
}

// Checks server, sender, then recipient, and reports just the first fault. A bad mailbox resets
// the parsed server address, since the empty result is what stops Send.
std::optional<ServerAddress> CMySmtp::CheckFields() {
  std::optional<ServerAddress> address = ParseServerAddress(server_, options_.defaultPort);
  if (!address) {
    lastError_ = "invalid SMTP server \"" + server_ + "\"";
  } else if (!IsUsableMailbox(fromAddress_)) {
    lastError_ = "invalid sender address \"" + fromAddress_ + "\"";
    address.reset();
  } else if (!IsUsableMailbox(toAddress_)) {
    lastError_ = "invalid recipient address \"" + toAddress_ + "\"";
    address.reset();
  }
  return address;
}

std::optional<std::string> CMySmtp::BuildMessage() {
  MailMessage message;
  message.fromAddress = fromAddress_;
  message.fromName = fromName_;
  message.toAddress = toAddress_;
  message.toName = toName_;
  message.subject = subject_;
  message.hasText = hasText_;
  message.text = text_;
  // The attachments are read now, so a file that vanished fails before any connection.
  for (const Attachment& attachment : attachments_) {
    std::optional<std::string> bytes = ReadWholeFile(attachment.path);
    if (!bytes) {
      lastError_ = "cannot read attachment \"" + attachment.path + "\"";
      return std::nullopt;
    }
    // An empty name falls back to the last part of the path: "/tmp/a.pdf" is sent as "a.pdf". The
    // bytes are moved, not copied, as a whole file is held in memory.
    message.attachments.push_back(
        {attachment.name.empty() ? FileNameOf(attachment.path) : attachment.name,
         std::move(*bytes)});
  }
  message.date = FormatMailDate(std::time(nullptr));
  message.messageId = MakeMessageId(fromAddress_);
  message.boundary = MakeBoundary();
  return BuildMimeMessage(message);
}

}  // namespace platform
