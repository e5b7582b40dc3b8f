// An A4 page at 200 dpi, grey, scanned from SANE's test backend (a virtual scanner) and written
// to a TIFF: varnel-fax scan beside scanimage doing the same, each a whole process. Goal:
// varnel-fax takes at most 1.1 times scanimage's time. Real time (the work is in the child
// processes); child_cpu_ms is the children's CPU time per run. The ratio is printed at the end.
//
// BM_SideBySide runs the two in turn, pair after pair, and reports the median of the pairs'
// ratios (`paired_ratio`, and `paired_cpu_ratio` of their CPU times): a shared machine's speed
// drifts, and a pair sees the same moment. After every run the file system is synced outside
// the timing, so neither program's fsync or writeback pays for the other's file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "process_bench.h"

namespace {

constexpr const char* kScanimage = "/usr/bin/scanimage";  // sane-utils

using Setup = bench_support::ProcessSetup;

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

std::string Prepare(Setup& s) {
  // Only the test backend, with room for an A4 sheet; no real device is looked for.
  std::ofstream(s.folder + "/dll.conf") << "test\n";
  std::ofstream(s.folder + "/test.conf")
      << "number_of_devices 1\ntest-picture \"Grid\"\ngeometry_max 300.0\n";
  setenv("SANE_CONFIG_DIR", s.folder.c_str(), 1);
  setenv("VARNEL_PROGRAM_FOLDER", s.folder.c_str(), 1);
  for (auto command : {VarnelFaxScan, Scanimage}) {
    const platform::ProcessResult run = platform::RunProcess(command(s));
    if (!run.Succeeded()) return command(s)[0] + " failed: " + run.errorOutput;
  }
  return "";
}

void RunAsProcess(benchmark::State& state, std::vector<std::string> (*command)(const Setup&)) {
  bench_support::RunAsProcess(state, bench_support::OnceSetup<Setup>(Prepare), command);
}

void BM_VarnelFaxScan(benchmark::State& state) { RunAsProcess(state, VarnelFaxScan); }
void BM_Scanimage(benchmark::State& state) { RunAsProcess(state, Scanimage); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// One run of `arguments`: its real and CPU milliseconds; false, with the reason in `why`, when
// it failed. Syncs the file system of `folder` afterwards, outside the times.
bool TimedRun(const std::vector<std::string>& arguments, const std::string& folder, double* realMs,
              double* cpuMs, std::string* why) {
  const double cpuBefore = bench_support::ChildCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const platform::ProcessResult run = platform::RunProcess(arguments);
  *realMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  *cpuMs = (bench_support::ChildCpuSeconds() - cpuBefore) * 1000.0;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
  if (!run.Succeeded()) *why = arguments[0] + " failed: " + run.errorOutput;
  return run.Succeeded();
}

void BM_SideBySide(benchmark::State& state) {
  const Setup& s = bench_support::OnceSetup<Setup>(Prepare);
  if (!s.ok) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  std::vector<double> ratios, cpuRatios, ours, theirs;
  int leftOut = 0;
  for (auto _ : state) {
    double oursMs = 0, oursCpu = 0, theirsMs = 0, theirsCpu = 0;
    std::string why;
    if (!TimedRun(VarnelFaxScan(s), s.folder, &oursMs, &oursCpu, &why) ||
        !TimedRun(Scanimage(s), s.folder, &theirsMs, &theirsCpu, &why)) {
      // scanimage itself sometimes fails with the test backend; such a pair is left out.
      std::fprintf(stderr, "pair left out: %s\n", why.c_str());
      ++leftOut;
      state.SetIterationTime(oursMs / 1000.0);
      continue;
    }
    state.SetIterationTime(oursMs / 1000.0);
    ours.push_back(oursMs);
    theirs.push_back(theirsMs);
    ratios.push_back(oursMs / theirsMs);
    if (theirsCpu > 0) cpuRatios.push_back(oursCpu / theirsCpu);
  }
  state.counters["pairs_left_out"] = leftOut;
  state.counters["varnel_fax_ms"] = Median(ours);
  state.counters["scanimage_ms"] = Median(theirs);
  state.counters["paired_ratio"] = Median(ratios);
  state.counters["paired_cpu_ratio"] = Median(cpuRatios);
  std::printf(
      "varnel-fax scan / scanimage, median of %zu pairs: %.3f of the real time, "
      "%.3f of the CPU time (goal: at most 1.100)\n",
      ratios.size(), Median(ratios), Median(cpuRatios));
}

BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(150);
BENCHMARK(BM_VarnelFaxScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Scanimage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  bench_support::RatioReporter reporter("BM_VarnelFaxScan", "BM_Scanimage",
                                        "varnel-fax scan / scanimage", 1.100);
  return bench_support::RunWithRatio(argc, argv, reporter);
}
