// Twenty one-page jobs through the office fax server's whole road (lp on a "desktop" cupsd, IPP
// to a "server" cupsd, its varnel:/send backend converting and mailing each job to aiosmtpd)
// beside the same twenty documents through the conversion chain alone (intake::ConvertDocument,
// one after another, as the server's queue runs them). Goal: the whole road at most 1.2 x the
// conversions alone, reported as `ratio_to_conversions`. Each round times the conversions alone
// and then the road, one right after the other, and the figure is the median of the rounds'
// ratios: on a shared machine the speed of both drifts by more than the goal's margin from one
// minute to the next, and a pair taken together drifts alike. It runs with one server queue
// against one conversion at a time, and with a class of two server queues (several servers
// sharing the load) against two conversions at a time. Real time: the work happens in child
// processes. Needs root (cupsd runs the backend as root) and python3-aiosmtpd; otherwise it is
// skipped with the reason.
//
// VARNEL_BENCH_CUPS_LOGS=FOLDER runs both cupsd's with LogLevel debug and microsecond times and
// copies their error logs into FOLDER (desktop_log_Q, server_log_Q for Q server queues): the
// backend's own stage times
// ("DEBUG: stage ...") and cupsd's filter and backend starts show where a job's time goes. Debug
// logging costs time itself, so the figures of such a run are not the benchmark's.
#include <benchmark/benchmark.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "cups_server.h"
#include "intake/document_convert.h"
#include "platform/profile.h"

namespace {

constexpr int kJobs = 20;
constexpr int kRounds = 5;

std::string OnePage() {
  std::string ps =
      "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n"
      "/Helvetica findfont 14 scalefont setfont\n";
  for (int line = 0; line < 40; ++line) {
    ps += "72 " + std::to_string(760 - line * 17) +
          " moveto (Line: the quick brown fox jumps over the lazy dog 0123456789) show\n";
  }
  return ps + "showpage\n";
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Processor seconds (user and system) of `pid` and of its children it has waited for, from
// /proc/PID/stat: for a cupsd, its own work and that of every filter and backend it ran (with
// their converters); 0 when unreadable.
double ProcessTreeSeconds(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');  // the command name may hold blanks
  if (name == std::string::npos) return 0;
  std::istringstream fields(text.substr(name + 2));
  std::string field;
  double ticks = 0;
  for (int n = 3; n <= 17 && fields >> field; ++n) {
    if (n >= 14) ticks += std::stod(field);  // utime, stime, cutime, cstime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Processor seconds of this process and of the children it has waited for.
double OwnSeconds() {
  double seconds = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return seconds;
}

// Seconds and processor seconds of a run.
struct Timing {
  double seconds = 0;
  double cpu = 0;
};

// The conversions alone, on `lanes` threads that take the jobs in turn: one lane is one server
// queue converting its jobs one after another; two lanes are what a class of two queues may
// run at once, so the class is compared with as many conversions at a time. Seconds 0 when a
// conversion failed.
Timing ConversionsAlone(int lanes, const std::string& letter, const std::string& folder) {
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  const double cpuBefore = OwnSeconds();
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> workers;
    for (int lane = 0; lane < lanes; ++lane) {
      workers.emplace_back([&] {
        for (int i = next++; i < kJobs && !failed; i = next++) {
          const std::string job = folder + "/job" + std::to_string(i);
          std::filesystem::create_directories(job);
          if (!intake::ConvertDocument(letter, job, {}).ok) failed = true;
        }
      });
    }
  }
  if (failed) return {};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          OwnSeconds() - cpuBefore};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// aiosmtpd on a free loopback port, as the tests run it.
class Gateway {
 public:
  explicit Gateway(const std::string& folder) {
    process_.start("/usr/bin/python3",
                   {VARNEL_SOURCE_DIR "/tests/support/smtp_server.py", "--host", "127.0.0.1",
                    "--port", "0", "--folder", QString::fromStdString(folder)});
    if (!process_.waitForReadyRead(20000)) return;
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
  }
  ~Gateway() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  int Port() const { return port_; }
  long Pid() const { return static_cast<long>(process_.processId()); }

 private:
  QProcess process_;
  int port_ = 0;
};

int CountFiles(const std::string& folder, const std::string& ending) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().string().ends_with(ending)) ++count;
  }
  return count;
}

// The server's OfficeFax: one queue, or a class of `queues` queues (OfficeFax1, ...) that
// share its jobs, each set up by install-printer --server. False with the reason in Why().
bool ServerQueues(PrivateCups& server, const std::string& script, int queues) {
  if (queues == 1) return server.Run("/bin/bash", {script, "--server"});
  for (int n = 1; n <= queues; ++n) {
    const std::string queue = "OfficeFax" + std::to_string(n);
    if (!server.Run("/bin/bash", {script, "--server", "--queue", queue}) ||
        !server.Run("/usr/sbin/lpadmin", {"-p", queue, "-c", "OfficeFax"})) {
      return false;
    }
  }
  return server.Run("/usr/sbin/cupsenable", {"OfficeFax"}) &&
         server.Run("/usr/sbin/cupsaccept", {"OfficeFax"});
}

void BM_TwoServerChain(benchmark::State& state) {
  const int queues = static_cast<int>(state.range(0));
  const passwd* lp = getpwnam("lp");
  if (geteuid() != 0 || !lp) {
    state.SkipWithError("needs root and the user lp (cupsd runs the backend as root)");
    return;
  }
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  chmod(base.c_str(), 0755);
  const std::string etc = base + "/etc", data = base + "/data", mail = base + "/mail";
  std::filesystem::create_directories(etc);
  std::filesystem::create_directories(data);
  chown(data.c_str(), lp->pw_uid, lp->pw_gid);
  Gateway gateway(mail);
  if (gateway.Port() == 0) {
    state.SkipWithError("aiosmtpd did not start (python3-aiosmtpd)");
    return;
  }
  const std::string server = "127.0.0.1:" + std::to_string(gateway.Port());
  const std::string account = etc + "/account.ini";
  platform::WriteProfileString(account::kUserSection, account::kUserKey, "office@varnel.example",
                               account);
  platform::WriteProfileString(account::kPasswordSection, account::kPasswordKey,
                               account::EncodePassword("secret"), account);
  platform::WriteProfileString("@varnel.example", account::kAddressKey, server, account);
  platform::WriteProfileString("@varnel.example", account::kEmailKey, "intake@varnel.example",
                               account);
  chown(account.c_str(), lp->pw_uid, lp->pw_gid);
  chmod(account.c_str(), 0600);
  Write(etc + "/settings.ini", "[gateway1]\ndomain=@varnel.example\nserver=" + server +
                                   "\nmailbox=intake@varnel.example\n[server]\naccount=" + account +
                                   "\ndata_home=" + data + "\n");

  const char* logs = std::getenv("VARNEL_BENCH_CUPS_LOGS");
  const std::string debug =
      logs && *logs ? "LogLevel debug\nLogTimeFormat usecs\nMaxLogSize 0\n" : "";
  CupsServerOptions options;
  options.extraConfig = debug;
  options.backend = VARNEL_BACKEND;
  options.backendScheme = "varnel";
  options.backendEnvironment = {{"VARNEL_PROGRAM_FOLDER", etc}};
  PrivateCups faxServer(options);
  CupsServerOptions desktopOptions;
  desktopOptions.extraConfig = debug;
  PrivateCups desktop{desktopOptions};
  if (!faxServer.Running() || !desktop.Running()) {
    state.SkipWithError(("no private cupsd: " + faxServer.Why() + desktop.Why()).c_str());
    return;
  }
  const std::string script = VARNEL_SOURCE_DIR "/scripts/install-printer";
  if (!ServerQueues(faxServer, script, queues) ||
      !desktop.Run("/bin/bash", {script, "--client", faxServer.Address()})) {
    state.SkipWithError(("install-printer failed: " + faxServer.Why() + desktop.Why()).c_str());
    return;
  }
  const std::string letter = base + "/letter.ps";
  Write(letter, OnePage());

  // Processor time of the whole road: lp (this process's children), both cupsd's with
  // everything they ran, and the gateway.
  const auto serversCpu = [&] {
    return ProcessTreeSeconds(desktop.Pid()) + ProcessTreeSeconds(faxServer.Pid()) +
           ProcessTreeSeconds(gateway.Pid());
  };
  std::vector<double> ratios, cpuRatios, aloneSeconds, roadSeconds, serverCpu;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const Timing alone =
          ConversionsAlone(queues, letter, base + "/alone" + std::to_string(round));
      if (alone.seconds == 0) {
        state.SkipWithError("the conversion failed");
        return;
      }
      const double ownBefore = OwnSeconds();
      const double serversBefore = serversCpu();
      const double serverBefore = ProcessTreeSeconds(faxServer.Pid());
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kJobs; ++i) {
        desktop.Run("/usr/bin/lp",
                    {"-d", "OfficeFax", "-o", "fax-to=010123400" + std::to_string(10 + i), letter});
      }
      // Done when the gateway has every fax of the round (a deadline for failures only),
      // looked for often enough that the looking adds little to the time.
      const int expected = kJobs * (round + 1);
      while (CountFiles(mail, ".eml") < expected &&
             std::chrono::steady_clock::now() - start < std::chrono::minutes(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double own = OwnSeconds() - ownBefore;
      if (CountFiles(mail, ".eml") < expected) break;
      // cupsd counts a backend's time once it has waited for it: the last job's backend may
      // still be ending when its mail has arrived.
      std::string jobs = "?";
      for (int tries = 0; tries < 100 && !jobs.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!faxServer.Run("/usr/bin/lpstat", {"-o"}, &jobs)) jobs = "?";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const double cpu = own + serversCpu() - serversBefore;
      serverCpu.push_back(ProcessTreeSeconds(faxServer.Pid()) - serverBefore);
      aloneSeconds.push_back(alone.seconds);
      roadSeconds.push_back(seconds);
      ratios.push_back(seconds / alone.seconds);
      cpuRatios.push_back(cpu / alone.cpu);
    }
  }
  if (!debug.empty()) {
    std::filesystem::create_directories(logs);
    std::error_code ignored;
    std::filesystem::copy_file(desktop.Root() + "/log/error_log",
                               std::string(logs) + "/desktop_log_" + std::to_string(queues),
                               std::filesystem::copy_options::overwrite_existing, ignored);
    std::filesystem::copy_file(faxServer.Root() + "/log/error_log",
                               std::string(logs) + "/server_log_" + std::to_string(queues),
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  if (ratios.size() < kRounds) {
    state.SkipWithError(("not every fax arrived:\n" + faxServer.ErrorLog()).c_str());
    return;
  }
  state.counters["conversions_seconds_for_20"] = Median(aloneSeconds);
  state.counters["seconds_for_20"] = Median(roadSeconds);
  state.counters["server_cpu_seconds"] = Median(serverCpu);
  state.counters["ratio_to_conversions"] = Median(ratios);
  state.counters["cpu_ratio_to_conversions"] = Median(cpuRatios);
  // Each round: its ratio (the road's seconds / the conversions' seconds).
  std::string rounds;
  for (size_t i = 0; i < ratios.size(); ++i) {
    char round[64];
    std::snprintf(round, sizeof round, "%s%.3f (%.2f/%.2f)", rounds.empty() ? "" : ", ", ratios[i],
                  roadSeconds[i], aloneSeconds[i]);
    rounds += round;
  }
  state.SetLabel("rounds: " + rounds);
}

// Argument: server queues (1: one queue; 2: a class of two) and conversions at a time.
BENCHMARK(BM_TwoServerChain)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
