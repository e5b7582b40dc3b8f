#pragma once
#include <string>

#include "platform/smtp/cmysmtp.h"
#include "platform/smtp/server_address.h"

// One SMTP conversation through libcurl: connect, STARTTLS, login, MAIL FROM / RCPT TO / DATA
// of one finished message, with the whole conversation bounded by the transfer time-out.

namespace platform {

struct SmtpEnvelope {
  ServerAddress server;
  std::string from;  // the envelope's addresses, already checked
  std::string to;
  std::string user;  // no login when empty
  std::string password;
};

struct SmtpDelivery {
  int code = 0;       // 0 = accepted; else libcurl's code, or -1 when libcurl could not start
  std::string error;  // why not, never with the password
  bool outcomeUnknown = false;  // the whole message went out and its answer never came
  int reply = 0;                // the server's last reply code (e.g. 421, 550); 0 = none came
  // The failure may pass: no connection, a time-out or a 4xx reply (not a 5xx reply, not a
  // failure of this side, not an unknown outcome).
  bool passing = false;
};

// Delivers `mail` (a whole MIME message) as `envelope` says.
SmtpDelivery DeliverMail(const SmtpEnvelope& envelope, const std::string& mail,
                         const SmtpOptions& options);

}  // namespace platform
