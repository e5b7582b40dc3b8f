// An A4 page at 200 dpi, grey, scanned from SANE's test backend (a virtual scanner) and written
// to a TIFF: varnel-fax scan beside scanimage doing the same, each a whole process. Goal:
// varnel-fax takes at most 1.1 times scanimage's time. Real time (the work is in the child
// processes); child_cpu_ms is the children's CPU time per run. The ratio is printed at the end.
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_VarnelFaxScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Scanimage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  bench_support::RatioReporter reporter("BM_VarnelFaxScan", "BM_Scanimage",
                                        "varnel-fax scan / scanimage", 1.100);
  return bench_support::RunWithRatio(argc, argv, reporter);
}
