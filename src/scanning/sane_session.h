#pragma once
#include <chrono>

#include "scanning/sane_library.h"
#include "scanning/scan_types.h"

namespace scanning {

// SANE is process-wide state that two threads may not use at once: a session holds it alone.
// It is initialised by the first session and kept to the end of the process, as frontends do:
// the backends stay loaded (sane_get_devices looks for devices again on every call). A session
// waits at most `wait` for another to end (a device that hangs keeps its session), then gives
// up as Busy.
class SaneSession {
 public:
  explicit SaneSession(std::chrono::milliseconds wait);
  ~SaneSession();
  SaneSession(const SaneSession&) = delete;
  SaneSession& operator=(const SaneSession&) = delete;

  // The library, while the session is usable; null otherwise, and Failure() says why.
  const SaneLibrary* Library() const { return usable_ ? sane_ : nullptr; }
  const ScanOutcome& Failure() const { return failure_; }

 private:
  bool held_ = false;  // this session holds SANE
  const SaneLibrary* sane_ = nullptr;
  bool usable_ = false;
  ScanOutcome failure_;
};

}  // namespace scanning
