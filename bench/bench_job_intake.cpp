// A print job from its notification to the send dialog being offered the fax (a hook stands in
// for the dialog), beside the three converter runs alone (gs, tiff2pdf, gs started and waited
// for with nothing else), for a 1-page and a 5-page job. The difference is the listener's own
// overhead: receiving, checking the file, the process handling, the deletions, the account
// lookup. Goal: at most 5 % of the converters' time. Real time, since the work happens in the
// child processes.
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

void BM_ConvertersAlone(benchmark::State& state) {
  Setup& setup = TheSetup();
  const std::string document = PostScript(static_cast<int>(state.range(0)));
  const std::string job = setup.folder + "/alone.ps";
  const platform::Settings& settings = platform::GetSettings();
  for (auto _ : state) {
    state.PauseTiming();
    Write(job, document);
    state.ResumeTiming();
    bool ok = Spawn(intake::GhostscriptArguments(settings, job, job + ".tif", true)) &&
              Spawn(intake::Tiff2PdfArguments(settings, job + ".tif", job + ".pdf")) &&
              Spawn(intake::GhostscriptArguments(settings, job + ".pdf", job + ".tiff", false));
    if (!ok) state.SkipWithError("a converter failed");
    state.PauseTiming();
    for (const char* suffix : {"", ".tif", ".pdf", ".tiff"}) std::remove((job + suffix).c_str());
    state.ResumeTiming();
  }
}

// The dialog hook: counts offers and wakes the benchmark.
struct Offers {
  std::mutex lock;
  std::condition_variable changed;
  int count = 0;
};

void BM_WholeJob(benchmark::State& state) {
  Setup& setup = TheSetup();
  const std::string document = PostScript(static_cast<int>(state.range(0)));
  const std::string job = setup.folder + "/job.ps";
  std::string notification;
  platform::Utf8ToUtf16Le(job, notification);
  notification += std::string(2, '\0');

  Offers offers;
  sending::SetSendDialogHandler([&offers](sending::SendDialogTexts&, const std::string&) {
    std::lock_guard<std::mutex> guard(offers.lock);
    ++offers.count;
    offers.changed.notify_all();
    return 0;  // cancelled: the measurement ends where the user would take over
  });
  std::mutex bound;
  std::condition_variable boundChanged;
  bool listening = false;
  intake::ListenerOptions options;
  options.observer = [&](intake::ListenerEvent event, int) {
    std::lock_guard<std::mutex> guard(bound);
    if (event != intake::ListenerEvent::DatagramDone) listening = true;
    boundChanged.notify_all();
  };
  intake::StartJobListener(options);
  {
    std::unique_lock<std::mutex> guard(bound);
    boundChanged.wait(guard, [&] { return listening; });
  }
  int sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(setup.port));

  for (auto _ : state) {
    state.PauseTiming();
    Write(job, document);
    int before = 0;
    {
      std::lock_guard<std::mutex> guard(offers.lock);
      before = offers.count;
    }
    state.ResumeTiming();
    sendto(sender, notification.data(), notification.size(), 0,
           reinterpret_cast<const sockaddr*>(&address), sizeof address);
    std::unique_lock<std::mutex> guard(offers.lock);
    if (!offers.changed.wait_for(guard, std::chrono::minutes(2),
                                 [&] { return offers.count > before; })) {
      state.SkipWithError("the job never reached the send dialog");
      break;
    }
    guard.unlock();
    state.PauseTiming();
    std::remove((job + ".tiff").c_str());
    state.ResumeTiming();
  }
  close(sender);
  intake::EndJobListener();
  sending::SetSendDialogHandler(nullptr);
}

BENCHMARK(BM_ConvertersAlone)
    ->Arg(1)
    ->Arg(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_WholeJob)->Arg(1)->Arg(5)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
