#pragma once
// The machine-wide side of "one submission at a time": an exclusive flock on
// SubmissionLockPath(), held while a submission mails and records.
#include <string>

namespace sending {

class SubmissionLock {
 public:
  // Waits for the lock. Without a usable data folder the submission goes on unlocked and
  // Error() says why.
  SubmissionLock();
  ~SubmissionLock();
  SubmissionLock(const SubmissionLock&) = delete;
  SubmissionLock& operator=(const SubmissionLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// Whether some process (this one included) holds the lock now.
bool SubmissionLockBusy();

}  // namespace sending
