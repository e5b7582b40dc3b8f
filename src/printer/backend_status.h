#pragma once
#include <string>

namespace printer {

// The exit codes CUPS gives meaning to when a backend ends.
enum BackendStatus {
  kBackendOk = 0,      // the job is done (here: written to the spool folder)
  kBackendFailed = 1,  // wrong call or a fault of the backend; the queue's error policy applies
  kBackendHold = 3,    // keep the job held in CUPS: something the user or the admin can fix
  kBackendCancel = 5,  // the job itself can never be delivered (empty, not a document, no user)
  kBackendRetry = 6,   // a passing failure: CUPS tries the job again later (JobRetryInterval)
};

// What one step of the backend ended with: a status, and for anything but success the
// "ERROR:" line that tells CUPS (and the user, through the printer's state message) why.
struct Outcome {
  BackendStatus status = kBackendOk;
  std::string message;  // without the "ERROR: " prefix

  bool Ok() const { return status == kBackendOk; }
};

inline Outcome Fail(BackendStatus status, std::string message) {
  return Outcome{status, std::move(message)};
}

// Writes "ERROR: text" or "INFO: text" as one line on stderr, where CUPS reads it.
void ReportError(const std::string& text);
void ReportInfo(const std::string& text);
// "WARNING: text": a job's outcome that must stay its state message once it has completed
// (cupsd clears a message of level INFO when the job completes, and keeps one of WARNING).
void ReportOutcome(const std::string& text);
// "DEBUG: text": for the administrator; cupsd logs it only at LogLevel debug.
void ReportDebug(const std::string& text);
// "STATE: +reason" or "STATE: -reason": a printer-state-reason set or cleared.
void ReportState(const std::string& change);

}  // namespace printer
