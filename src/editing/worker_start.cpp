#include "editing/worker_start.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/message_box.h"
#include "resources/window_messages.h"
#include "view/app_state.h"

namespace editing {

namespace {

std::mutex running_lock;
std::condition_variable running_changed;
int running = 0;

// Turns in command order: tickets are taken on the starting (UI) thread.
std::mutex turn_lock;
std::condition_variable turn_changed;
unsigned long long next_ticket = 0;
unsigned long long now_serving = 0;

struct Turn {
  view::AppState* state = nullptr;
  unsigned long long ticket = 0;
  bool busy = false;
  bool ended = false;
};

thread_local Turn* current_turn = nullptr;

// Tickets whose thread could not be started: passed over when their turn comes.
std::set<unsigned long long> abandoned;

// With turn_lock held: the next ticket's turn, past any abandoned ones.
void AdvanceTurn() {
  ++now_serving;
  while (abandoned.erase(now_serving)) ++now_serving;
  turn_changed.notify_all();
}

void EndTurn(Turn& turn) {
  if (turn.ended) return;
  turn.ended = true;
  if (turn.busy) --turn.state->BusyWorkers;  // the indicator closes when this reaches 0
  std::lock_guard<std::mutex> hold(turn_lock);
  AdvanceTurn();
}

// A ticket whose worker never ran gives up its turn, now or when it comes.
void AbandonTurn(Turn& turn) {
  if (turn.busy) --turn.state->BusyWorkers;
  std::lock_guard<std::mutex> hold(turn_lock);
  if (now_serving == turn.ticket) {
    AdvanceTurn();
  } else {
    abandoned.insert(turn.ticket);
  }
}

void Start(view::AppState& state, bool busy, std::function<void()> body) {
  Turn turn{&state, 0, busy, false};
  {
    std::lock_guard<std::mutex> hold(turn_lock);
    turn.ticket = next_ticket++;
  }
  {
    std::lock_guard<std::mutex> hold(running_lock);
    ++running;
  }
  auto run = [turn, body = std::move(body)]() mutable {
    {
      std::unique_lock<std::mutex> hold(turn_lock);
      turn_changed.wait(hold, [&] { return now_serving == turn.ticket; });
    }
    current_turn = &turn;
    try {
      body();
    } catch (const std::exception& e) {
      // Bodies report their own failures; this is the last net so the turn still ends.
      platform::ShowMessage(std::string("操作未能完成：") + e.what(), "提示");
    }
    current_turn = nullptr;
    EndTurn(turn);
    // Notify under the lock: a waiter may return and the process end right after.
    std::lock_guard<std::mutex> hold(running_lock);
    --running;
    running_changed.notify_all();
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error&) {
    // No thread: the turn must still pass, or every later worker would wait for ever.
    AbandonTurn(turn);
    {
      std::lock_guard<std::mutex> hold(running_lock);
      --running;
      running_changed.notify_all();
    }
    platform::ShowMessage("系统资源不足，操作未能开始", "提示");
  }
}

}  // namespace

void StartBusyWorker(view::AppState& state, std::function<void()> body) {
  ++state.BusyWorkers;  // before MSG_BUSY: the indicator must not find 0 and close at once
  if (state.Host) state.Host->PostMessage(MSG_BUSY);
  Start(state, true, std::move(body));
}

void StartQuietWorker(view::AppState& state, std::function<void()> body) {
  Start(state, false, std::move(body));
}

void EndPageWork() {
  if (current_turn) EndTurn(*current_turn);
}

void WaitForWorkers() {
  std::unique_lock<std::mutex> hold(running_lock);
  running_changed.wait(hold, [] { return running == 0; });
}

}  // namespace editing
