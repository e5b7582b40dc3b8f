// A print job from its notification to the send dialog being offered the fax (a hook stands in
// for the dialog), beside the three converter runs alone (gs, tiff2pdf, gs started and waited
// for with nothing else), for a 1-page and a 5-page job. The difference is the listener's own
// overhead: receiving, checking the file, the process handling, the deletions, the account
// lookup. Goal: at most 5 % of the converters' time. Real time, since the work happens in the
// child processes. On a busy machine two separate runs scatter more than 5 %, so the overhead is
// also measured with both in turns (BM_OverheadInTurns), and the whole job reports
// listener_cpu_ms, the CPU time the listener's thread spent per job.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "account/account_file.h"
#include "intake/job_conversion.h"
#include "intake/job_listener.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/utf16.h"
#include "sending/submit_fax.h"

extern char** environ;

namespace {

std::string PostScript(int pages) {
  std::string ps =
      "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n"
      "/Helvetica findfont 14 scalefont setfont\n";
  for (int page = 1; page <= pages; ++page) {
    ps += "newpath 50 50 moveto 545 50 lineto 545 792 lineto 50 792 lineto closepath stroke\n";
    for (int line = 0; line < 40; ++line) {
      ps += "72 " + std::to_string(760 - line * 17) + " moveto (Page " + std::to_string(page) +
            ": the quick brown fox jumps over the lazy dog 0123456789) show\n";
    }
    ps += "showpage\n";
  }
  return ps;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// A program folder in /tmp with an account, settings and a registry port of its own.
struct Setup {
  std::string folder;
  int port = 0;

  Setup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_intake_XXXXXX").string();
    folder = mkdtemp(pattern.data());
    setenv("VARNEL_PROGRAM_FOLDER", folder.c_str(), 1);
    // The listener offers the user's waiting print jobs at start: never the real user's here.
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    port = FreeUdpPort();
    const std::string registry = folder + "/registry.ini";
    Write(registry, "[SOFTWARE\\Brimcor\\Kevport]\nport=" + std::to_string(port) + "\n");
    Write(folder + "/settings.ini", "[registry]\nfile=" + registry + "\nuser_file=" + registry +
                                        "\n[gateway1]\nserver=127.0.0.1:9\n");
    platform::ReloadSettings();
    account::EnsureAccountFile();
    const std::string path = account::AccountFilePath();
    platform::WriteProfileString(account::kUserSection, account::kUserKey, "bench@varnel.example",
                                 path);
    platform::WriteProfileString(account::kPasswordSection, account::kPasswordKey, "x1y2", path);
  }
  ~Setup() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// Starts `arguments` and waits for it, with nothing around it.
bool Spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The three converter runs for the job file `job`; their real time in ms, or -1 on failure.
double RunConverters(const std::string& job, const std::string& document) {
  const platform::Settings& settings = platform::GetSettings();
  Write(job, document);
  const Clock::time_point start = Clock::now();
  bool ok = Spawn(intake::GhostscriptArguments(settings, job, job + ".tif", true)) &&
            Spawn(intake::Tiff2PdfArguments(settings, job + ".tif", job + ".pdf")) &&
            Spawn(intake::GhostscriptArguments(settings, job + ".pdf", job + ".tiff", false));
  const double ms = MsSince(start);
  for (const char* suffix : {"", ".tif", ".pdf", ".tiff"}) std::remove((job + suffix).c_str());
  return ok ? ms : -1;
}

// CPU time the calling thread has used, in milliseconds.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The listener of this process with a hook in place of the send dialog. The hook runs on the
// listener's thread, so it also reads how much CPU time that thread has used: the listener's own
// work, apart from the converters (they run in their own processes) and from waiting.
class ListenerRig {
 public:
  ListenerRig() {
    intake::ListenerOptions options;
    options.ui.dialog = [this](sending::SendDialogTexts&, const std::string&) {
      std::lock_guard<std::mutex> guard(lock_);
      ++offers_;
      listenerCpuMs_ = ThreadCpuMs();
      changed_.notify_all();
      return 0;  // cancelled: the measurement ends where the user would take over
    };
    options.observer = [this](intake::ListenerEvent event, int) {
      std::lock_guard<std::mutex> guard(lock_);
      if (event == intake::ListenerEvent::Listening) listenerCpuMs_ = ThreadCpuMs();
      if (event != intake::ListenerEvent::DatagramDone) started_ = true;
      changed_.notify_all();
    };
    intake::StartJobListener(options);
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return started_; });
    sender_ = socket(AF_INET, SOCK_DGRAM, 0);
  }
  ~ListenerRig() {
    close(sender_);
    intake::EndJobListener();
  }

  // Announces `job` (written with `document` first) and waits until the dialog is offered its
  // fax; the real time in ms from the notification, or -1 when it never came.
  double RunJob(const std::string& job, const std::string& document) {
    std::string notification;
    platform::Utf8ToUtf16Le(job, notification);
    notification += std::string(2, '\0');
    Write(job, document);
    std::unique_lock<std::mutex> guard(lock_);
    const int before = offers_;
    guard.unlock();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(TheSetup().port));
    const Clock::time_point start = Clock::now();
    sendto(sender_, notification.data(), notification.size(), 0,
           reinterpret_cast<const sockaddr*>(&address), sizeof address);
    guard.lock();
    const bool offered =
        changed_.wait_for(guard, std::chrono::minutes(2), [&] { return offers_ > before; });
    const double ms = MsSince(start);
    guard.unlock();
    std::remove((job + ".tiff").c_str());
    return offered ? ms : -1;
  }

  double ListenerCpuMs() {
    std::lock_guard<std::mutex> guard(lock_);
    return listenerCpuMs_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int offers_ = 0;
  bool started_ = false;
  double listenerCpuMs_ = 0;
  int sender_ = -1;
};

void BM_ConvertersAlone(benchmark::State& state) {
  const std::string document = PostScript(static_cast<int>(state.range(0)));
  const std::string job = TheSetup().folder + "/alone.ps";
  for (auto _ : state) {
    const double ms = RunConverters(job, document);
    if (ms < 0) {
      state.SkipWithError("a converter failed");
      break;
    }
    state.SetIterationTime(ms / 1e3);
  }
}

void BM_WholeJob(benchmark::State& state) {
  const std::string document = PostScript(static_cast<int>(state.range(0)));
  const std::string job = TheSetup().folder + "/job.ps";
  ListenerRig rig;
  const double cpuStart = rig.ListenerCpuMs();
  for (auto _ : state) {
    const double ms = rig.RunJob(job, document);
    if (ms < 0) {
      state.SkipWithError("the job never reached the send dialog");
      break;
    }
    state.SetIterationTime(ms / 1e3);
  }
  state.counters["listener_cpu_ms"] =
      benchmark::Counter(rig.ListenerCpuMs() - cpuStart, benchmark::Counter::kAvgIterations);
}

// Both, in turns, so a machine whose load changes affects them alike: overhead_pct is the whole
// jobs' real time over the converters' alone, minus 100.
void BM_OverheadInTurns(benchmark::State& state) {
  const std::string document = PostScript(static_cast<int>(state.range(0)));
  const std::string alone = TheSetup().folder + "/turn-alone.ps";
  const std::string job = TheSetup().folder + "/turn-job.ps";
  ListenerRig rig;
  double convertersMs = 0, wholeMs = 0;
  for (auto _ : state) {
    const double converters = RunConverters(alone, document);
    const double whole = rig.RunJob(job, document);
    if (converters < 0 || whole < 0) {
      state.SkipWithError("a job failed");
      break;
    }
    convertersMs += converters;
    wholeMs += whole;
    state.SetIterationTime((converters + whole) / 1e3);
  }
  state.counters["converters_ms"] =
      benchmark::Counter(convertersMs, benchmark::Counter::kAvgIterations);
  state.counters["whole_job_ms"] = benchmark::Counter(wholeMs, benchmark::Counter::kAvgIterations);
  state.counters["overhead_pct"] = convertersMs > 0 ? (wholeMs / convertersMs - 1) * 100 : 0;
}

BENCHMARK(BM_ConvertersAlone)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_WholeJob)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_OverheadInTurns)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(10.0);

}  // namespace

BENCHMARK_MAIN();
