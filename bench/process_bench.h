#pragma once
// Benchmarks that time whole processes side by side (ours beside a peer program): the run
// loop with the children's CPU time, and a reporter that prints the ratio of the two.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/process.h"

namespace bench_support {

inline double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `arguments` once per iteration; child_cpu_ms is the children's CPU time per run.
inline bool RunProcesses(benchmark::State& state, const std::vector<std::string>& arguments) {
  const double cpuBefore = ChildCpuSeconds();
  for (auto _ : state) {
    const platform::ProcessResult run = platform::RunProcess(arguments);
    if (!run.Succeeded()) {
      state.SkipWithError(("the run failed: " + run.errorOutput).c_str());
      return false;
    }
  }
  state.counters["child_cpu_ms"] =
      (ChildCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
  return true;
}

// What every benchmark of such a program shares, made once: a temporary folder (kept to the
// end of the run) and whether the programs could be run at all. Extend it with the inputs.
struct ProcessSetup {
  bool ok = false;
  std::string why;  // why not, when not ok
  std::string folder;
};

// The set-up, made on first use by `prepare` in its temporary folder; `prepare` returns why
// the programs cannot be measured, "" when they can.
template <typename Setup>
const Setup& OnceSetup(std::string (*prepare)(Setup& setup)) {
  static QTemporaryDir dir;
  static const Setup setup = [prepare] {
    Setup s;
    if (!dir.isValid()) {
      s.why = "no temporary folder";
      return s;
    }
    s.folder = dir.path().toStdString();
    s.why = prepare(s);
    s.ok = s.why.empty();
    return s;
  }();
  return setup;
}

// Times `command(setup)` as RunProcesses does; a set-up that failed skips the benchmark with
// its reason. False when skipped or a run failed.
template <typename Setup>
bool RunAsProcess(benchmark::State& state, const Setup& setup,
                  std::vector<std::string> (*command)(const Setup&)) {
  if (!setup.ok) {
    state.SkipWithError(setup.why.c_str());
    return false;
  }
  return RunProcesses(state, command(setup));
}

// The console table as usual, and the times kept for the ratio of `ours` to `theirs` (the
// benchmarks' function names).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string ours, std::string theirs, std::string label, double goal)
      : ours_(std::move(ours)), theirs_(std::move(theirs)), label_(std::move(label)), goal_(goal) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // By the function's name: the options are appended to the benchmark's name.
      const std::string name = run.run_name.function_name;
      realMs_[name] = run.GetAdjustedRealTime();
      auto cpu = run.counters.find("child_cpu_ms");
      if (cpu != run.counters.end()) cpuMs_[name] = cpu->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio() const {
    const auto ours = realMs_.find(ours_);
    const auto theirs = realMs_.find(theirs_);
    if (ours == realMs_.end() || theirs == realMs_.end() || theirs->second <= 0) return;
    std::printf("%s: %.3f of the real time", label_.c_str(), ours->second / theirs->second);
    const auto ourCpu = cpuMs_.find(ours->first), theirCpu = cpuMs_.find(theirs->first);
    if (ourCpu != cpuMs_.end() && theirCpu != cpuMs_.end() && theirCpu->second > 0) {
      std::printf(", %.3f of the CPU time", ourCpu->second / theirCpu->second);
    }
    std::printf(" (goal: at most %.3f)\n", goal_);
  }

 private:
  std::string ours_, theirs_, label_;
  double goal_;
  std::map<std::string, double> realMs_, cpuMs_;
};

// main() of such a benchmark.
inline int RunWithRatio(int argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
