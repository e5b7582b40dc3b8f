/*
 * Runs a piece of work on a worker while the calling thread waits, at first silently and then in
 * the event loop of a progress dialog. The two sides meet only in ProgressShare: the worker
 * reports steps and its end, and the window polls these and sets the cancel flag. The share lives
 * on the caller's stack, so the worker is joined before the function returns.
 */
#include "shell/progress_window.h"

#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace shell {

namespace {

// What the worker and the window share: the steps reported, the cancel request, the end.
struct ProgressShare {
  std::atomic<int> done{0};
  std::atomic<int> count{0};
  std::atomic<bool> cancel{false};
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
  // Written before `finished` is set, under the same lock.
  std::exception_ptr failure;

  bool Finished() {
    std::lock_guard<std::mutex> hold(lock);
    return finished;
  }
};

constexpr int kPollMs = 50;

}  // namespace

void RunWithProgressWindow(QWidget* owner, const QString& label,
                           const std::function<void(const view::CanvasHost::Progress&)>& work) {
  ProgressShare share;
  std::thread worker([&share, &work] {
    std::exception_ptr failure;
    try {
      work([&share](int done, int count) {
        share.count = count;
        share.done = done;
        return !share.cancel.load();
      });
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is kept for the
      // caller.
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> hold(share.lock);
    share.failure = failure;
    share.finished = true;
    share.ended.notify_all();
  });

  bool quick;
  {
    std::unique_lock<std::mutex> hold(share.lock);
    // The predicate's value comes back: true when the work ended within the quiet time, even if it
    // did so before the wait began.
    quick = share.ended.wait_for(hold, std::chrono::milliseconds(kQuietMs),
                                 [&share] { return share.finished; });
  }
  if (!quick) {
    // A range of 0 to 0 shows a busy bar until the first count is known.
    QProgressDialog window(label, QString::fromUtf8("取消"), 0, 0, owner);
    window.setObjectName(QStringLiteral("progressWindow"));
    window.setWindowTitle(QString::fromUtf8("请稍候"));
    window.setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide on reaching its maximum, though the work may still
    // be busy after its last step.
    window.setAutoClose(false);
    window.setAutoReset(false);
    window.setMinimumDuration(0);
    auto* bar = new QProgressBar(&window);  // pages read of all, rather than a percentage
    bar->setFormat(QStringLiteral("%v/%m"));
    window.setBar(bar);
    // This only asks: the work learns of it from the answer to its next progress report. Being
    // asked twice changes nothing.
    auto askToStop = [&share, &window] {
      share.cancel = true;
      window.setLabelText(QString::fromUtf8("正在取消…"));
    };
    QObject::connect(&window, &QProgressDialog::canceled, &window, askToStop);
    QObject::connect(&window, &QDialog::rejected, &window, askToStop);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&share, &window] {
      if (share.Finished()) {
        window.accept();
        return;
      }
      // With a count of 12 and 3 steps done the bar reads 3/12.
      if (const int count = share.count; count > 0) {
        window.setMaximum(count);
        window.setValue(share.done);
      }
    });
    poll.start(kPollMs);
    window.exec();
  }
  // The worker uses `share` and `work` by reference, so it must have ended before they go. After
  // the join `failure` can be read without the lock.
  worker.join();
  if (share.failure) std::rethrow_exception(share.failure);
}

}  // namespace shell
