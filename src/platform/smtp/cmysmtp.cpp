#include "platform/smtp/cmysmtp.h"

#include <curl/curl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/settings.h"
#include "platform/smtp/mime_message.h"
#include "platform/smtp/server_address.h"

namespace platform {
namespace {

// Failures found before any connection is made.
constexpr int kLocalFailure = -1;
// A stalled transfer (below one byte a second) ends after this long, or after the transfer
// time-out when that is shorter.
constexpr long kLowSpeedSeconds = 60;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An address that goes into the envelope and a header as it is: it needs an "@" with text on
// both sides and nothing that could end the command or the header, or break the <...> form.
bool IsUsableMailbox(const std::string& address) {
  size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == address.size()) return false;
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
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

struct Upload {
  const std::string* data = nullptr;
  size_t offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* userdata) {
  auto* upload = static_cast<Upload*>(userdata);
  size_t room = size * count;
  size_t left = upload->data->size() - upload->offset;
  size_t n = std::min(room, left);
  std::memcpy(buffer, upload->data->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// What the conversation has got to, seen through libcurl's debug and progress callbacks.
struct Conversation {
  size_t messageSize = 0;
  size_t messageBytesOut = 0;      // message bytes written to the connection so far
  bool replyAfterMessage = false;  // the server said something after the whole message
  std::chrono::steady_clock::time_point deadline;
  curl_socket_t socket = CURL_SOCKET_BAD;  // the connection's socket while it is open
  bool WholeMessageOut() const { return messageBytesOut >= messageSize; }
  // Past the deadline the socket is shut down, so whatever libcurl still wants to say (the
  // QUIT of its clean-up) fails at once instead of waiting for an answer.
  bool PastDeadline() {
    if (std::chrono::steady_clock::now() < deadline) return false;
    if (socket != CURL_SOCKET_BAD) ::shutdown(socket, SHUT_RDWR);
    return true;
  }
};

int KeepSocket(void* userdata, curl_socket_t socket, curlsocktype) {
  static_cast<Conversation*>(userdata)->socket = socket;
  return CURL_SOCKOPT_OK;
}

int ForgetSocket(void* userdata, curl_socket_t socket) {
  auto* conversation = static_cast<Conversation*>(userdata);
  if (conversation->socket == socket) conversation->socket = CURL_SOCKET_BAD;
  return ::close(socket);
}

// Counts message bytes out and replies in; never looks at (or keeps) what the lines say, as
// the login's lines carry the password.
int WatchConversation(CURL*, curl_infotype type, char*, size_t size, void* userdata) {
  auto* conversation = static_cast<Conversation*>(userdata);
  if (type == CURLINFO_DATA_OUT) {
    conversation->messageBytesOut += size;
  } else if (type == CURLINFO_HEADER_IN && conversation->WholeMessageOut()) {
    conversation->replyAfterMessage = true;
  }
  // libcurl reports its own time-out here before it closes the connection with a QUIT.
  conversation->PastDeadline();
  return 0;
}

// Ends the conversation at its deadline wherever it is: libcurl's own time-out does not cover
// the QUIT it sends when it closes a connection, which waits a whole response time-out again.
int StopAtDeadline(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Conversation*>(userdata)->PastDeadline() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// `text` with every occurrence of `secret` replaced, so an error text can never show it.
std::string WithoutSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 3)) {
    text.replace(pos, secret.size(), "***");
  }
  return text;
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
  options.allowPlainAuth = address && IsLoopbackHost(address->host);
  for (const GatewayRow& row : settings.gateways) {
    if (row.plainAuth && strcasecmp(row.server.c_str(), server.c_str()) == 0) {
      options.allowPlainAuth = true;
    }
  }
  return options;
}

CMySmtp::CMySmtp() { GlobalInitOnce(); }

CMySmtp::~CMySmtp() = default;

void CMySmtp::SetServer(const std::string& server) {
  server_ = server;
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
  hasText_ = true;
}

void CMySmtp::AddAttach(const std::string& path) { attachments_.push_back(path); }

void CMySmtp::SetOptions(const SmtpOptions& options) {
  options_ = options;
  optionsSet_ = true;
}

int CMySmtp::Send() {
  lastError_.clear();
  outcomeUnknown_ = false;
  int result = kLocalFailure;
  // One message per Send: whatever happens, the next one starts without this one's fields.
  struct ClearAfter {
    CMySmtp* smtp;
    ~ClearAfter() {
      smtp->toAddress_.clear();
      smtp->toName_.clear();
      smtp->subject_.clear();
      smtp->text_.clear();
      smtp->hasText_ = false;
      smtp->attachments_.clear();
    }
  } clearAfter{this};

  std::optional<ServerAddress> address = ParseServerAddress(server_, options_.defaultPort);
  if (!address) {
    lastError_ = "invalid SMTP server \"" + server_ + "\"";
    return result;
  }
  if (!IsUsableMailbox(fromAddress_)) {
    lastError_ = "invalid sender address \"" + fromAddress_ + "\"";
    return result;
  }
  if (!IsUsableMailbox(toAddress_)) {
    lastError_ = "invalid recipient address \"" + toAddress_ + "\"";
    return result;
  }

  MailMessage message;
  message.fromAddress = fromAddress_;
  message.fromName = fromName_;
  message.toAddress = toAddress_;
  message.toName = toName_;
  message.subject = subject_;
  message.hasText = hasText_;
  message.text = text_;
  // The attachments are read now, so a file that vanished fails before any connection.
  for (const std::string& path : attachments_) {
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
      lastError_ = "cannot read attachment \"" + path + "\"";
      return result;
    }
    message.attachments.push_back({FileNameOf(path), std::move(*bytes)});
  }
  message.date = FormatMailDate(std::time(nullptr));
  message.messageId = MakeMessageId(fromAddress_);
  message.boundary = MakeBoundary();
  const std::string mail = BuildMimeMessage(message);

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    lastError_ = "cannot start the SMTP client";
    return result;
  }
  CURL* c = curl.get();
  char errorText[CURL_ERROR_SIZE] = {0};
  const std::string url = SmtpUrl(*address);
  const std::string mailFrom = "<" + fromAddress_ + ">";
  std::unique_ptr<curl_slist, SlistDeleter> recipients(
      curl_slist_append(nullptr, ("<" + toAddress_ + ">").c_str()));
  Upload upload{&mail, 0};
  const long transfer = std::max(1, options_.transferTimeoutSeconds);
  Conversation conversation;
  conversation.messageSize = mail.size();
  conversation.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(transfer);

  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.size()));
  // Without plain authentication allowed, a server that offers no STARTTLS is refused before
  // the password could go out; with it, STARTTLS is still used whenever offered.
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   options_.allowPlainAuth ? static_cast<long>(CURLUSESSL_TRY)
                                           : static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.caFile.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connectTimeoutSeconds));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, transfer);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, transfer);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::min(kLowSpeedSeconds, transfer));
  // The connection is closed inside curl_easy_perform, where the deadline below still holds,
  // instead of at clean-up, where its QUIT would wait without it.
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, StopAtDeadline);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &conversation);
  curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, KeepSocket);
  curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &conversation);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, ForgetSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &conversation);
  // The debug callback sees traffic only in verbose mode; it prints nothing itself.
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, WatchConversation);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &conversation);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  if (!user_.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
  }

  CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) return 0;

  long response = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
  std::string why = std::string("SMTP to ") + url + " failed: " + curl_easy_strerror(code);
  if (errorText[0] != '\0') why += std::string(" (") + errorText + ")";
  if (response != 0) why += ", last server reply " + std::to_string(response);
  // The whole message went out and no answer came back (a time-out, a closed connection):
  // the server may have taken it. A failed write means its final dot never left; a reset
  // means the server closed with our data unread, so it never read the dot either.
  // (CURLINFO_OS_ERRNO may already tell of the QUIT that followed: the first failure's text
  // in the error buffer is the one that counts; it is made with strerror in this locale.)
  const bool reset =
      code == CURLE_RECV_ERROR && std::strstr(errorText, std::strerror(ECONNRESET)) != nullptr;
  outcomeUnknown_ = conversation.WholeMessageOut() && !conversation.replyAfterMessage &&
                    code != CURLE_SEND_ERROR && !reset;
  if (outcomeUnknown_) why += "; the message went out whole but no answer came";
  lastError_ = WithoutSecret(why, password_);
  return static_cast<int>(code);
}

}  // namespace platform
