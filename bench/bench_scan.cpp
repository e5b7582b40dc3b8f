// An A4 page at 200 dpi, grey, scanned from SANE's test backend (a virtual scanner) and written
// to a TIFF: varnel-fax scan beside scanimage doing the same, each a whole process. Goal:
// varnel-fax takes at most 1.1 times scanimage's time. Real time (the work is in the child
// processes); child_cpu_ms is the children's CPU time per run. The ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

constexpr const char* kScanimage = "/usr/bin/scanimage";  // sane-utils

struct Setup {
  bool ok = false;
  std::string why;
  std::string folder;
};

std::vector<std::string> VarnelFaxScan(const Setup& s) {
  return {VARNEL_FAX, "scan",         "-d",  "test:0", "--mode",
          "gray",     "--resolution", "200", "-o",     s.folder + "/varnel.tif"};
}

std::vector<std::string> Scanimage(const Setup& s) {
  return {kScanimage, "-d",
          "test:0",   "--mode",
          "Gray",     "--resolution",
          "200",      "-l",
          "0",        "-t",
          "0",        "-x",
          "210",      "-y",
          "297",      "--format=tiff",
          "-o",       s.folder + "/scanimage.tif"};
}

const Setup& TheSetup() {
  static QTemporaryDir dir;
  static const Setup setup = [] {
    Setup s;
    if (!dir.isValid()) {
      s.why = "no temporary folder";
      return s;
    }
    s.folder = dir.path().toStdString();
    // Only the test backend, with room for an A4 sheet; no real device is looked for.
    std::ofstream(s.folder + "/dll.conf") << "test\n";
    std::ofstream(s.folder + "/test.conf")
        << "number_of_devices 1\ntest-picture \"Grid\"\ngeometry_max 300.0\n";
    setenv("SANE_CONFIG_DIR", s.folder.c_str(), 1);
    setenv("VARNEL_PROGRAM_FOLDER", s.folder.c_str(), 1);
    for (auto command : {VarnelFaxScan, Scanimage}) {
      const platform::ProcessResult run = platform::RunProcess(command(s));
      if (!run.Succeeded()) {
        s.why = command(s)[0] + " failed: " + run.errorOutput;
        return s;
      }
    }
    s.ok = true;
    return s;
  }();
  return setup;
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunAsProcess(benchmark::State& state, std::vector<std::string> (*command)(const Setup&)) {
  const Setup& s = TheSetup();
  if (!s.ok) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  const std::vector<std::string> arguments = command(s);
  const double cpuBefore = ChildCpuSeconds();
  for (auto _ : state) {
    const platform::ProcessResult run = platform::RunProcess(arguments);
    if (!run.Succeeded()) {
      state.SkipWithError(("the run failed: " + run.errorOutput).c_str());
      return;
    }
  }
  state.counters["child_cpu_ms"] =
      (ChildCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
}

void BM_VarnelFaxScan(benchmark::State& state) { RunAsProcess(state, VarnelFaxScan); }
void BM_Scanimage(benchmark::State& state) { RunAsProcess(state, Scanimage); }

BENCHMARK(BM_VarnelFaxScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Scanimage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The console table as usual, and the times kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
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
    const auto ours = realMs_.find("BM_VarnelFaxScan");
    const auto theirs = realMs_.find("BM_Scanimage");
    if (ours == realMs_.end() || theirs == realMs_.end() || theirs->second <= 0) return;
    std::printf("varnel-fax scan / scanimage: %.3f of the real time",
                ours->second / theirs->second);
    const auto ourCpu = cpuMs_.find(ours->first), theirCpu = cpuMs_.find(theirs->first);
    if (ourCpu != cpuMs_.end() && theirCpu != cpuMs_.end() && theirCpu->second > 0) {
      std::printf(", %.3f of the CPU time", ourCpu->second / theirCpu->second);
    }
    std::printf(" (goal: at most 1.100)\n");
  }

 private:
  std::map<std::string, double> realMs_, cpuMs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
