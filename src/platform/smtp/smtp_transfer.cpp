#include "platform/smtp/smtp_transfer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/smtp/curl_library.h"

namespace platform {
namespace {

// A stalled transfer (below one byte a second) ends after this long, or after the transfer
// time-out when that is shorter.
constexpr long kLowSpeedSeconds = 60;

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
  void operator()(CURL* curl) const { Curl()->easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};

// `text` with every occurrence of `secret` replaced, so an error text can never show it.
std::string WithoutSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 3)) {
    text.replace(pos, secret.size(), "***");
  }
  return text;
}

// Everything the conversation needs to know, set on `c`; the pointers must outlive the
// transfer.
void SetTransferOptions(CURL* c, const SmtpEnvelope& envelope, const SmtpOptions& options,
                        const std::string& url, const std::string& mailFrom, curl_slist* recipients,
                        Upload& upload, Conversation& conversation, char* errorText) {
  const CurlLibrary& lib = *Curl();  // loaded: DeliverMail checked
  const long transfer = std::max(1, options.transferTimeoutSeconds);
  lib.easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(c, CURLOPT_URL, url.c_str());
  lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
  lib.easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
  lib.easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  lib.easy_setopt(c, CURLOPT_UPLOAD, 1L);
  lib.easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  lib.easy_setopt(c, CURLOPT_READDATA, &upload);
  lib.easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data->size()));
  // Without plain authentication allowed, a server that offers no STARTTLS is refused before
  // the password could go out; with it, STARTTLS is still used whenever offered.
  lib.easy_setopt(c, CURLOPT_USE_SSL,
                  options.allowPlainAuth ? static_cast<long>(CURLUSESSL_TRY)
                                         : static_cast<long>(CURLUSESSL_ALL));
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) lib.easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
  lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeoutSeconds));
  lib.easy_setopt(c, CURLOPT_TIMEOUT, transfer);
  lib.easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, transfer);
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::min(kLowSpeedSeconds, transfer));
  // The connection is closed inside curl_easy_perform, where the deadline below still holds,
  // instead of at clean-up, where its QUIT would wait without it.
  lib.easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  lib.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  lib.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, StopAtDeadline);
  lib.easy_setopt(c, CURLOPT_XFERINFODATA, &conversation);
  lib.easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, KeepSocket);
  lib.easy_setopt(c, CURLOPT_SOCKOPTDATA, &conversation);
  lib.easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, ForgetSocket);
  lib.easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &conversation);
  // The debug callback sees traffic only in verbose mode; it prints nothing itself.
  lib.easy_setopt(c, CURLOPT_DEBUGFUNCTION, WatchConversation);
  lib.easy_setopt(c, CURLOPT_DEBUGDATA, &conversation);
  lib.easy_setopt(c, CURLOPT_VERBOSE, 1L);
  if (!envelope.user.empty()) {
    lib.easy_setopt(c, CURLOPT_USERNAME, envelope.user.c_str());
    lib.easy_setopt(c, CURLOPT_PASSWORD, envelope.password.c_str());
  }
}

// Whether trying again later may succeed: the server said "not now" (4xx), or it could not be
// reached or stopped answering. A 5xx reply is the server's final word, and TLS or login
// problems stay until someone changes the settings.
bool IsPassingFailure(CURLcode code, int reply) {
  if (reply >= 500) return false;
  if (reply >= 400) return true;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_ABORTED_BY_CALLBACK:  // the conversation's own deadline
      return true;
    default:
      return false;
  }
}

// The failure of a finished conversation in words, and whether the server may have taken the
// message after all.
SmtpDelivery DescribeFailure(CURL* c, CURLcode code, const std::string& url, const char* errorText,
                             const Conversation& conversation, const std::string& password) {
  const CurlLibrary& lib = *Curl();  // loaded: DeliverMail checked
  SmtpDelivery delivery;
  delivery.code = static_cast<int>(code);
  long response = 0;
  lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
  std::string why = std::string("SMTP to ") + url + " failed: " + lib.easy_strerror(code);
  if (errorText[0] != '\0') why += std::string(" (") + errorText + ")";
  if (response != 0) why += ", last server reply " + std::to_string(response);
  // The whole message went out and no answer came back (a time-out, a closed connection):
  // the server may have taken it. A failed write means its final dot never left; a reset
  // means the server closed with our data unread, so it never read the dot either.
  // (CURLINFO_OS_ERRNO may already tell of the QUIT that followed: the first failure's text
  // in the error buffer is the one that counts; it is made with strerror in this locale.)
  const bool reset =
      code == CURLE_RECV_ERROR && std::strstr(errorText, std::strerror(ECONNRESET)) != nullptr;
  delivery.outcomeUnknown = conversation.WholeMessageOut() && !conversation.replyAfterMessage &&
                            code != CURLE_SEND_ERROR && !reset;
  if (delivery.outcomeUnknown) why += "; the message went out whole but no answer came";
  delivery.reply = static_cast<int>(response);
  delivery.passing = !delivery.outcomeUnknown && IsPassingFailure(code, delivery.reply);
  delivery.error = WithoutSecret(why, password);
  return delivery;
}

}  // namespace

SmtpDelivery DeliverMail(const SmtpEnvelope& envelope, const std::string& mail,
                         const SmtpOptions& options) {
  const CurlLibrary* lib = Curl();
  if (!lib) return SmtpDelivery{-1, "cannot load libcurl (libcurl.so.4)", false};
  std::unique_ptr<CURL, CurlDeleter> curl(lib->easy_init());
  if (!curl) return SmtpDelivery{-1, "cannot start the SMTP client", false};
  char errorText[CURL_ERROR_SIZE] = {0};
  const std::string url = SmtpUrl(envelope.server);
  const std::string mailFrom = "<" + envelope.from + ">";
  std::unique_ptr<curl_slist, SlistDeleter> recipients(
      lib->slist_append(nullptr, ("<" + envelope.to + ">").c_str()));
  Upload upload{&mail, 0};
  Conversation conversation;
  conversation.messageSize = mail.size();
  conversation.deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(std::max(1, options.transferTimeoutSeconds));
  SetTransferOptions(curl.get(), envelope, options, url, mailFrom, recipients.get(), upload,
                     conversation, errorText);
  const CURLcode code = lib->easy_perform(curl.get());
  if (code == CURLE_OK) return SmtpDelivery{};
  return DescribeFailure(curl.get(), code, url, errorText, conversation, envelope.password);
}

}  // namespace platform
