#pragma once
// A real SMTP server on 127.0.0.1 for tests: support/smtp_server.py (aiosmtpd) run by
// /usr/bin/python3. It stores every accepted message; Messages() reads them back as Python's
// email package parsed them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class QProcess;

struct SmtpServerOptions {
  std::string user{}, password{};     // AUTH required with exactly these; both empty: no AUTH
  bool anyLogin = false;              // AUTH required, any user name and password accepted
  std::string certFile{}, keyFile{};  // offer STARTTLS with this certificate
  bool requireTls = false;            // refuse MAIL before STARTTLS
  bool noStartTls = false;            // never offer STARTTLS
  std::string refuseRecipient{};      // RCPT TO this address gets 550
  long dropAfterDataBytes = -1;       // close the connection after this many message bytes
  bool stall = false;                 // accept connections, never answer
  bool stallInData = false;           // answer up to DATA, then never reply (see DataBegun)
  long stallMidDataBytes = -1;        // stop reading after this many message bytes, no reply
  bool stallAfterDot = false;         // store the whole message, never answer its final dot
  bool dropAfterDot = false;          // store the whole message, then close without a reply
  bool refuseMessage = false;         // answer 554 to every message (nothing stored)
  int refuseFirst = 0;                // answer refuseReply to the first this many messages
  std::string refuseReply = "421 4.3.2 Try again later";
  int port = 0;  // listen here; 0 = a free port
};

struct StoredMailPart {
  std::string contentType, charset, disposition, fileName, transferEncoding;
  std::string bytes;  // the decoded content
  std::string text;   // text parts: the content decoded with its charset
};

// One accepted message: the bytes received and what the MIME parser made of them.
struct StoredMail {
  std::string raw;
  std::string fromName, fromAddress, toName, toAddress;
  std::string subject, date, messageId, mimeVersion, contentType;
  std::vector<std::string> defects;  // the parser's complaints; empty for a sound message
  std::vector<StoredMailPart> parts;
  std::string mailFrom;  // the envelope
  std::vector<std::string> rcptTos;
  std::string authUser;
  bool tls = false;
};

struct StartResult {
  bool started = false;
  bool unavailable = false;  // python3, aiosmtpd or openssl missing: the test should skip
  std::string why;
};

class SmtpServer {
 public:
  // Messages go to `folder` (created when missing).
  explicit SmtpServer(std::string folder, SmtpServerOptions options = {});
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  // Starts the server on a free port and returns once it accepts connections.
  StartResult Start();
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& Folder() const { return folder_; }
  // Accepted messages in the order they arrived.
  std::vector<StoredMail> Messages() const;
  // How many connections the server accepted.
  int Connections() const;
  // Every AUTH attempt: "<mechanism> <user> accepted|refused".
  std::vector<std::string> AuthAttempts() const;
  // With stallInData: how many messages have begun their DATA.
  int DataBegun() const;
  // With refuseFirst: how many messages were refused so far.
  int Refused() const;

 private:
  std::string folder_;
  SmtpServerOptions options_;
  std::unique_ptr<QProcess> process_;
  int port_ = 0;
};

// Starts `server`; skips the test when the machine lacks what it needs, fails it otherwise.
#define START_SMTP_SERVER_OR_SKIP(server)                   \
  do {                                                      \
    StartResult started_ = (server).Start();                \
    if (started_.unavailable) GTEST_SKIP() << started_.why; \
    ASSERT_TRUE(started_.started) << started_.why;          \
  } while (0)

// Throw-away certificates made with the openssl command.
struct TestCertificates {
  std::string caFile;                               // the CA that signed both server certificates
  std::string otherCaFile;                          // an unrelated CA
  std::string certFile, keyFile;                    // for 127.0.0.1 and localhost
  std::string wrongNameCertFile, wrongNameKeyFile;  // for other.example only
};
StartResult MakeTestCertificates(const std::string& folder, TestCertificates& out);
