#pragma once
#include <chrono>
#include <functional>

#include "platform/job_notification.h"
#include "sending/submit_fax.h"

// The print-job listener: a thread that receives job notifications (UDP on 127.0.0.1 at the
// registry's port), converts each job and hands the fax to the send dialog.

namespace intake {

enum class ListenerEvent {
  Listening,       // the socket is bound; `port` is its port
  DatagramDone,    // one datagram was dealt with (a job sent or refused, a failed receive), or
                   // one job that waited in the spool folder when the socket was bound
  HeldForAccount,  // a job waits for the account gate (OpenAccountGate) before it is touched
  Ended,           // the thread ends
};

struct ListenerOptions {
  // How long one converter run may take before it is stopped.
  std::chrono::milliseconds converterTimeLimit{std::chrono::minutes(3)};
  // Told on the listener's thread what it just did (tests and measurements wait on it).
  std::function<void(ListenerEvent event, int port)> observer;
  // The send dialog and progress window of the jobs' submissions (none: nothing is sent).
  sending::SubmitInterface ui;
};

// Starts a listener thread (window creation, command 启动). The socket is bound once and stays
// bound until the listener ends; a receiving thread of its own takes every datagram off it at
// once, refuses junk there (ReportRefusal, which never waits for the user) and queues the
// jobs, so notifications that arrive while a job is converted or sent wait in order, and so
// does a stop request, and a flood of junk neither fills the socket nor hides a job. Once
// bound, it first deals with the jobs the fax printer left in platform::JobSpoolFolder() while
// nobody listened, oldest first. Each job first waits for the account gate. When an
// earlier listener of this process is still ending (a stop request waits its turn behind the
// jobs before it), the new one binds only once that one has closed its socket. Returns at once.
void StartJobListener(ListenerOptions options = {});

// Command 停用: sends the stop request ("BYE", a zero, the token the listener made when it
// started, zeros up to 260 bytes) to this process's listener; a listener that has not bound its
// socket yet is told directly. Returns 1 when the request
// went out (or no listener of this process was running), 0 after a socket failure, whose
// message ("Allocating socket failed! Error: %d", "Binding socket failed! Error: %d" or
// "sendto failed! Error: %d", caption "Error", no owner) has been shown. Does not wait.
int StopJobListener();

// Program end: every listener stops now (a running converter is stopped, notifications not yet
// dealt with stay unanswered, their files untouched) and the call waits for their threads.
// Call it where no listener can be waiting for the caller: off the UI thread, or once the send
// dialogs and message boxes no longer wait for it.
void EndJobListener();

// The thread body: binds, then deals with one datagram after the other until the stop request
// carrying `token` arrives, `endFd` becomes readable, or the socket cannot be set up. `bound`
// is called with the port once the socket is bound.
void JobListener(const ListenerOptions& options, int endFd, const platform::StopToken& token,
                 const std::function<void(int)>& bound);

}  // namespace intake
