#pragma once
#include <atomic>
#include <functional>
#include <string>

// Faxes sent through the office's fax server: the rendered fax is printed to the server's CUPS
// queue (settings.ini [server] queue) with the recipients as job options, and the job is
// followed until it ends. The server converts, sends and logs it with its own account.

namespace sending {

// What a fax server's job carries besides its document.
struct QueueFaxOptions {
  std::string recipients;  // a send dialog's line: numbers and addresses
  std::string subject;
  std::string message;
  bool cover = false;
};

// The states a followed job reaches, as CUPS names them.
enum class QueueJobState { Pending, Held, Processing, Stopped, Canceled, Aborted, Completed, Lost };

struct QueueJobStatus {
  QueueJobState state = QueueJobState::Lost;
  std::string message;  // the job's state message (the server's "已提交 2/2", or why it failed)
};

// Whether `state` is one a job never leaves.
bool IsFinalState(QueueJobState state);
// "等待中", "已暂停", "正在发送", "已停止", "已取消", "发送失败", "已提交", "无法查询".
const char* QueueStateText(QueueJobState state);

// A job on a CUPS server: the server ("host:port") and the job's id there.
struct QueueJob {
  std::string server;
  int id = 0;
};

// Prints `fax` to `queue` with fax-to, fax-subject, fax-message and fax-cover. The queue is
// looked up on the CUPS server this desktop uses (CUPS_SERVER or the local one); a queue that
// forwards to another server over IPP (install-printer --client) is printed to on that server
// itself, so the job followed is the one whose state tells how the fax went (CUPS's own
// forwarding reports a failed job as completed). A class or any other queue is printed to
// where it is. Returns the job (id 0 with the reason in `error`); the options are checked
// first: no line breaks or control characters.
QueueJob SubmitToQueue(const std::string& queue, const std::string& fax, const std::string& title,
                       const QueueFaxOptions& options, std::string& error);

// The job's state now.
QueueJobStatus ReadQueueJob(const QueueJob& job);

// How often a followed job's state is read.
inline constexpr int kFollowIntervalMs = 500;

// Polls the job every `intervalMs` until it reaches a final state, telling `onChange` of every
// change; returns the last status. Stops early (returning the status then) once `stop` is set.
QueueJobStatus FollowQueueJob(const QueueJob& job,
                              const std::function<void(const QueueJobStatus&)>& onChange,
                              const std::atomic<bool>* stop = nullptr,
                              int intervalMs = kFollowIntervalMs);

// The way a submission reaches the office fax server (SubmitContext::officeQueue). A program
// that offers the server passes &kOfficeQueue; the server's own backend, which never prints to
// another queue, passes none and so starts without libcups and the libraries behind it.
struct OfficeQueueRoute {
  QueueJob (*submit)(const std::string& queue, const std::string& fax, const std::string& title,
                     const QueueFaxOptions& options, std::string& error);
  QueueJobStatus (*follow)(const QueueJob& job,
                           const std::function<void(const QueueJobStatus&)>& onChange,
                           const std::atomic<bool>* stop, int intervalMs);
};
// SubmitToQueue and FollowQueueJob.
extern const OfficeQueueRoute kOfficeQueue;

}  // namespace sending
