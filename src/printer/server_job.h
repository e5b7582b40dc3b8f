#pragma once
#include <string>

#include "printer/backend_arguments.h"

namespace printer {

// The device URI of a fax server's queue: its backend sends the jobs itself.
inline constexpr const char* kServerDeviceUri = "varnel:/send";

// Whether this backend run serves a fax server's queue (DEVICE_URI is kServerDeviceUri).
bool IsServerQueue();

// One job of a fax server's queue: its options are checked (recipients from fax-to, ...), the
// backend takes on the server's user (settings.ini [server] user, when run as root), reads the
// server's account (a file of that user that nobody else may read), converts the document with
// the job listener's chain and mails it to every recipient, each recorded in the server's send
// log with the job's user, host and identity. Recipients that accepted an earlier try of the
// same job are not sent to again. Reports on stderr as CUPS expects and returns:
// kBackendOk when every recipient accepted ("已提交 N/N"); kBackendRetry after a passing
// failure (no connection to the gateway, a 4xx reply), so CUPS tries the job again later;
// kBackendFailed for anything that a retry cannot mend (no recipients, a hostile option, no
// account, a refusal, a document that cannot be converted), with the reason as the job's
// message. Nothing is ever handed to an editor or written into a user's job folder.
int RunServerJob(const BackendCall& call);

}  // namespace printer
