// Starting, stopping and ending the listener threads of this process.
//
// Each start makes a new run (a thread). A run waits until the run started before it has ended
// and closed its socket, then binds: so "停用" followed by "启动" while the first run still
// works through its queue (the stop request waits its turn) never has two runs on one port, and
// the new one takes over where the old one stopped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "intake/event_flag.h"
#include "intake/job_listener.h"
#include "intake/socket_error.h"
#include "platform/job_notification.h"

namespace intake {
namespace {

class ListenerRun {
 public:
  enum class State { Waiting, Listening, Ended };

  ListenerRun(ListenerOptions options, std::shared_ptr<ListenerRun> previous)
      : options_(std::move(options)),
        previous_(std::move(previous)),
        token_(platform::MakeStopToken()) {
    thread_ = std::thread([this] { Body(); });
  }
  ~ListenerRun() { Join(); }
  ListenerRun(const ListenerRun&) = delete;
  ListenerRun& operator=(const ListenerRun&) = delete;

  void AskToEnd() { end_.Raise(); }
  void Join() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  State GetState() const { return state_.load(); }
  int Port() const { return port_.load(); }
  const platform::StopToken& Token() const { return token_; }

 private:
  void Body() {
    if (previous_) {
      previous_->ended_.Wait();
      previous_.reset();
    }
    if (!end_.Raised()) {
      JobListener(options_, end_.Fd(), token_, [this](int port) {
        port_.store(port);
        state_.store(State::Listening);
      });
    }
    state_.store(State::Ended);
    if (options_.observer) options_.observer(ListenerEvent::Ended, port_.load());
    ended_.Raise();
  }

  ListenerOptions options_;
  std::shared_ptr<ListenerRun> previous_;
  const platform::StopToken token_;  // only its stop request carries it
  EventFlag end_;                    // raised: stop now
  EventFlag ended_;                  // raised by the thread as its last act
  std::atomic<State> state_{State::Waiting};
  std::atomic<int> port_{0};
  std::thread thread_;  // last: starts once everything above exists
};

struct Runs {
  std::mutex lock;
  std::vector<std::shared_ptr<ListenerRun>> runs;  // in the order they were started
};

// Never destroyed: a run may still be ending when the process exits.
Runs& TheRuns() {
  static Runs* runs = new Runs;
  return *runs;
}

// Sends the stop request with `token` to 127.0.0.1:port from a socket of its own.
int SendStopRequest(int port, const platform::StopToken& token) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ShowSocketError("Allocating socket failed! Error: %d", errno);
    return 0;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port, on the loopback only
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    ShowSocketError("Binding socket failed! Error: %d", error);
    return 0;
  }
  address.sin_port = htons(static_cast<uint16_t>(port));
  const std::string request = platform::StopRequest(token);
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address) < 0) {
    const int error = errno;
    close(fd);
    ShowSocketError("sendto failed! Error: %d", error);
    return 0;
  }
  shutdown(fd, SHUT_WR);
  close(fd);
  return 1;
}

}  // namespace

void StartJobListener(ListenerOptions options) {
  std::vector<std::shared_ptr<ListenerRun>> finished;
  {
    Runs& all = TheRuns();
    std::lock_guard<std::mutex> guard(all.lock);
    auto ended = std::stable_partition(all.runs.begin(), all.runs.end(), [](const auto& run) {
      return run->GetState() != ListenerRun::State::Ended;
    });
    finished.assign(ended, all.runs.end());
    all.runs.erase(ended, all.runs.end());
    std::shared_ptr<ListenerRun> previous = all.runs.empty() ? nullptr : all.runs.back();
    all.runs.push_back(std::make_shared<ListenerRun>(std::move(options), std::move(previous)));
  }
  for (const auto& run : finished) run->Join();
}

int StopJobListener() {
  int port = 0;
  platform::StopToken token{};
  {
    Runs& all = TheRuns();
    std::lock_guard<std::mutex> guard(all.lock);
    for (const auto& run : all.runs) {
      switch (run->GetState()) {
        case ListenerRun::State::Waiting:
          run->AskToEnd();  // not bound yet: it ends before it binds
          break;
        case ListenerRun::State::Listening:
          port = run->Port();
          token = run->Token();
          break;
        case ListenerRun::State::Ended:
          break;
      }
    }
  }
  // The request goes only to a listener of ours: when none runs (its bind failed, say, since
  // another program holds the port) there is nothing to stop, and that program's listener is
  // left alone.
  if (port == 0) return 1;
  return SendStopRequest(port, token);
}

void EndJobListener() {
  std::vector<std::shared_ptr<ListenerRun>> runs;
  {
    Runs& all = TheRuns();
    std::lock_guard<std::mutex> guard(all.lock);
    runs.swap(all.runs);
  }
  for (const auto& run : runs) run->AskToEnd();
  for (const auto& run : runs) run->Join();
}

}  // namespace intake
