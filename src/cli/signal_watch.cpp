/*
 * Turns SIGINT, SIGTERM and SIGHUP into ordinary work on one detached thread, which waits in
 * sigwait, records the number and writes a byte to a pipe whose read end CancelFd hands out. Under
 * the lock it then checks whether it may end the process, and if so deletes the registered folders
 * first. StartSignalWatch has to run before other threads exist, since they inherit its signal
 * mask.
 */
#include "cli/signal_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace cli {
namespace {

struct Watch {
  std::mutex lock;
  std::set<std::string> folders;
  bool die = false;
  int pipe[2] = {-1, -1};
  std::atomic<int> caught{0};
};

Watch& TheWatch() {
  static Watch* watch = new Watch;  // never destroyed: the thread may use it at exit
  return *watch;
}

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Restores the default action and unblocks the signal in this thread, so that raise ends the
// process and the parent sees death by that signal rather than an exit code.
[[noreturn]] void DieBy(int number) {
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);  // not reached
}

void WatchLoop() {
  Watch& watch = TheWatch();
  const sigset_t set = WatchedSignals();
  while (true) {
    int number = 0;
    if (sigwait(&set, &number) != 0) continue;
    watch.caught = number;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(watch.pipe[1], &byte, 1);
    std::lock_guard<std::mutex> hold(watch.lock);
    if (!watch.die) continue;
    for (const std::string& folder : watch.folders) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    DieBy(number);
  }
}

}  // namespace

void StartSignalWatch() {
  Watch& watch = TheWatch();
  if (watch.pipe[0] >= 0) return;
  // Non-blocking, so a full pipe makes the write fail instead of stalling the watch thread.
  if (pipe2(watch.pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(WatchLoop).detach();
}

int CancelFd() { return TheWatch().pipe[0]; }

int CaughtSignal() { return TheWatch().caught.load(); }

void RegisterTempFolder(const std::string& path) {
  std::lock_guard<std::mutex> hold(TheWatch().lock);
  TheWatch().folders.insert(path);
}

void UnregisterTempFolder(const std::string& path) {
  std::lock_guard<std::mutex> hold(TheWatch().lock);
  TheWatch().folders.erase(path);
}

void DieOnSignal(bool die) {
  Watch& watch = TheWatch();
  std::unique_lock<std::mutex> hold(watch.lock);
  // WatchLoop stores caught before it takes the lock, so either it finds die set or this call
  // finds the number: a signal arriving around the switch still ends the process.
  watch.die = die;
  // A signal that came while converting ends the process now that it may.
  const int number = watch.caught.load();
  if (die && number != 0) {
    for (const std::string& folder : watch.folders) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    DieBy(number);
  }
}

}  // namespace cli
