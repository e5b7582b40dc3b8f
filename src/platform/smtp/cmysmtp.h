#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/smtp/server_address.h"

// The SMTP client the send path mails faxes with, over libcurl. The calling sequence is the
// one of an old client library: set the fields, then Send() delivers one message built from
// the values set since the previous Send() (Send clears the message fields afterwards, so an
// attachment or a text never carries over to the next recipient).
//
// Texts are UTF-8. Send() returns 0 exactly when the server accepted the message.

namespace platform {

// How a connection is made. SmtpOptionsForServer fills it from the settings; tests and
// callers may override single values.
struct SmtpOptions {
  int defaultPort = 25;  // used when the server text carries no ":port"
  std::string caFile;    // extra CA bundle for private gateways; "" = the system store
  // The password may travel without TLS (loopback servers always may). When false, a server
  // that offers no STARTTLS is refused before any login.
  bool allowPlainAuth = false;
  int connectTimeoutSeconds = 30;
  // The whole conversation, from connecting to closing, also with a server that stops
  // answering: Send returns within this many seconds (and about one more at most).
  int transferTimeoutSeconds = 120;
};

// Options for `server` from the settings: port, CA file and time-outs of [smtp]; plain
// authentication when the host is a loopback address or a gateway row naming this server
// says plain_auth=1.
SmtpOptions SmtpOptionsForServer(const std::string& server);

class CMySmtp {
 public:
  CMySmtp();
  virtual ~CMySmtp();
  CMySmtp(const CMySmtp&) = delete;
  CMySmtp& operator=(const CMySmtp&) = delete;

  // "host" or "host:port" (an IPv6 host in brackets: "[::1]:2525").
  void SetServer(const std::string& server);
  void SetUser(const std::string& user);
  void SetPassword(const std::string& password);
  void SetFrom(const std::string& address, const std::string& name);
  void SetTo(const std::string& address, const std::string& name);
  void SetSubject(const std::string& subject);
  void SetText(const std::string& text);
  // `name` is the file name the attachment carries in the message; "" = the file's own.
  void AddAttach(const std::string& path, const std::string& name = {});
  // 0 = accepted by the server; anything else = failed (LastError says why).
  int Send();

  // Beyond the old client's calls: replaces the options taken from the settings at SetServer.
  void SetOptions(const SmtpOptions& options);
  // Why the last Send failed, for logs and messages; never contains the password.
  const std::string& LastError() const { return lastError_; }
  // Whether the last Send failed after the whole message, its final dot included, went out and
  // before the server answered it (a time-out, a dropped connection): the server may have
  // accepted the message, so sending it again may deliver it twice.
  bool OutcomeUnknown() const { return outcomeUnknown_; }
  // Whether the last Send failed for a reason that may pass (no connection, a time-out, a 4xx
  // reply), so trying again later may succeed; false after a 5xx reply or a local failure.
  bool FailurePassing() const { return failurePassing_; }
  // The server's last reply code of the last Send (0 when none came).
  int LastReplyCode() const { return lastReply_; }

 private:
  // The three steps of Send: the server and the two addresses checked; the message built
  // with its attachments read; then the conversation (smtp_transfer.h). A failed step sets
  // lastError_ and gives nullopt.
  std::optional<ServerAddress> CheckFields();
  std::optional<std::string> BuildMessage();

  std::string server_;
  std::string user_;
  std::string password_;
  std::string fromAddress_, fromName_;
  std::string toAddress_, toName_;
  std::string subject_;
  std::string text_;
  bool hasText_ = false;
  struct Attachment {
    std::string path;
    std::string name;
  };
  std::vector<Attachment> attachments_;
  SmtpOptions options_;
  bool optionsSet_ = false;
  std::string lastError_;
  bool outcomeUnknown_ = false;
  bool failurePassing_ = false;
  int lastReply_ = 0;
};

}  // namespace platform
