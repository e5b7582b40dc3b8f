#include "scanning/sane_session.h"

#include <condition_variable>
#include <mutex>

#include "scanning/sane_device.h"

namespace scanning {
namespace {

// Who holds SANE: a flag under a plain mutex, waited for with a time limit. (A timed mutex
// held across the whole session would do the same, but its timed lock is invisible to the
// thread sanitizer, which then reports every unlock.)
struct SessionGate {
  std::mutex mutex;
  std::condition_variable freed;
  bool held = false;
  bool initialised = false;  // sane_init succeeded; read and written by the holder only
};

SessionGate& Gate() {
  static SessionGate gate;
  return gate;
}

}  // namespace

SaneSession::SaneSession(std::chrono::milliseconds wait) {
  sane_ = Sane();
  if (!sane_) {
    failure_.status = ScanStatus::NoLibrary;
    return;
  }
  SessionGate& gate = Gate();
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    if (!gate.freed.wait_for(lock, wait, [&gate] { return !gate.held; })) {
      failure_.status = ScanStatus::Busy;
      failure_.detail = "上一次扫描还没有结束";
      return;
    }
    gate.held = true;
  }
  held_ = true;
  if (!gate.initialised) {
    SANE_Int version = 0;
    const SANE_Status status = sane_->init(&version, nullptr);
    if (status != SANE_STATUS_GOOD) {
      failure_ = OutcomeOf(*sane_, status);
      if (failure_.status == ScanStatus::Done) failure_.status = ScanStatus::Failed;
      return;
    }
    gate.initialised = true;
  }
  usable_ = true;
}

SaneSession::~SaneSession() {
  if (!held_) return;
  SessionGate& gate = Gate();
  {
    std::lock_guard<std::mutex> hold(gate.mutex);
    gate.held = false;
  }
  gate.freed.notify_one();
}

}  // namespace scanning
