#include "scanning/sane_session.h"

#include "scanning/sane_device.h"

namespace scanning {
namespace {

std::timed_mutex& SessionLock() {
  static std::timed_mutex lock;
  return lock;
}

bool initialised = false;  // under SessionLock()

}  // namespace

SaneSession::SaneSession(std::chrono::milliseconds wait) : lock_(SessionLock(), std::defer_lock) {
  sane_ = Sane();
  if (!sane_) {
    failure_.status = ScanStatus::NoLibrary;
    return;
  }
  if (!lock_.try_lock_for(wait)) {
    failure_.status = ScanStatus::Busy;
    failure_.detail = "上一次扫描还没有结束";
    return;
  }
  if (!initialised) {
    SANE_Int version = 0;
    const SANE_Status status = sane_->init(&version, nullptr);
    if (status != SANE_STATUS_GOOD) {
      failure_ = OutcomeOf(*sane_, status);
      if (failure_.status == ScanStatus::Done) failure_.status = ScanStatus::Failed;
      lock_.unlock();
      return;
    }
    initialised = true;
  }
  usable_ = true;
}

}  // namespace scanning
