#pragma once
#include <functional>

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// Worker threads of the editor. A worker captures what it needs by value, never reads widgets,
// and publishes its result whole under AppState::PageLock. Threads are detached at once; the
// running count lets tests and the process end wait for them (WaitForWorkers).
//
// Page work runs in command order, one worker at a time: every worker started here waits until
// the page work of all workers started before it has ended, so two workers never write the page
// and the history at once and the last command's result is the one that stays. The UI thread
// never waits for a turn; only the worker threads do.

// Busy form: counts the worker in BusyWorkers (the busy indicator stays up while the count is
// above 0), posts MSG_BUSY to the main window, then starts `body` on a new thread.
void StartBusyWorker(view::AppState& state, std::function<void()> body);

// Quiet form: starts `body` on a new thread without the indicator.
void StartQuietWorker(view::AppState& state, std::function<void()> body);

// Called from a worker body that goes on with other work after its page work (the send worker
// goes on to the send dialog): ends its turn now, so later workers may run, and for the busy
// form lets the indicator close. Does nothing when called again or outside a worker.
void EndPageWork();

// Returns once no worker started above is running.
void WaitForWorkers();

}  // namespace editing
