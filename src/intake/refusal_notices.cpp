#include "intake/refusal_notices.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/message_box.h"
#include "platform/system_log.h"

namespace intake {
namespace {

using Clock = std::chrono::steady_clock;

// A burst ends after this much quiet, and is shown at the latest this long after it began.
constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr auto kLongest = std::chrono::seconds(2);

struct Refusal {
  std::string text;
  std::string caption;
};

struct Notices {
  std::mutex lock;
  std::condition_variable changed;
  size_t pending = 0;               // refused since the last box
  Refusal last;                     // the latest of them
  Clock::time_point first, latest;  // when the burst's first and latest refusal came
  bool showing = false;
  bool running = false;  // the thread that shows them exists
};

// Never destroyed: the thread may still wait on it while the process ends.
Notices& TheNotices() {
  static Notices* notices = new Notices;
  return *notices;
}

std::string Summary(size_t count, const Refusal& last) {
  return "拒绝处理了 " + std::to_string(count) +
         " 个打印任务通知，每个的详情已记录在系统日志中。\n最后一个：\n" + last.text;
}

// Shows the bursts one after the other, for the life of the process.
void ShowBursts() {
  Notices& notices = TheNotices();
  std::unique_lock<std::mutex> guard(notices.lock);
  for (;;) {
    notices.changed.wait(guard, [&] { return notices.pending > 0; });
    // Let the burst finish, but never wait for longer than kLongest after its first refusal.
    while (true) {
      const Clock::time_point due = std::min(notices.latest + kQuiet, notices.first + kLongest);
      if (Clock::now() >= due) break;
      notices.changed.wait_until(guard, due);
    }
    const size_t count = notices.pending;
    const Refusal last = std::move(notices.last);
    notices.pending = 0;
    notices.showing = true;
    guard.unlock();
    if (count == 1) {
      platform::ShowMessage(last.text, last.caption, platform::MessageIcon::Error, false);
    } else {
      platform::ShowMessage(Summary(count, last), "错误", platform::MessageIcon::Error, false);
    }
    guard.lock();
    notices.showing = false;
    notices.changed.notify_all();
  }
}

}  // namespace

void ReportRefusal(const std::string& text, const std::string& caption) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  platform::WriteSystemLog(line);

  Notices& notices = TheNotices();
  std::lock_guard<std::mutex> guard(notices.lock);
  const Clock::time_point now = Clock::now();
  if (notices.pending == 0) notices.first = now;
  notices.latest = now;
  ++notices.pending;
  notices.last = {text, caption};
  if (!notices.running) {
    notices.running = true;
    std::thread(ShowBursts).detach();
  }
  notices.changed.notify_all();
}

void FlushRefusalNotices() {
  Notices& notices = TheNotices();
  std::unique_lock<std::mutex> guard(notices.lock);
  notices.changed.wait(guard, [&] { return notices.pending == 0 && !notices.showing; });
}

}  // namespace intake
