// Opening the send log when it has grown: every submission opens it (the editor's, the command
// line's, each of a fax server's print jobs), so its opening must not grow with the log. A log
// of 150 000 rows, about a year of an office of thirty desks, opened and asked which
// recipients a print job has reached (what a fax server's job does before converting).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <ctime>
#include <string>
#include <vector>

#include "sending/send_log.h"

namespace {

constexpr int kRows = 150000;
constexpr int kRowsAtOnce = 1000;
constexpr int kAskedJob = 5000;

// The log, made once for every benchmark of this program.
const std::string& BigLog() {
  static QTemporaryDir dir;
  static const std::string path = [] {
    const std::string log = dir.filePath("sent.db").toStdString();
    std::string error;
    std::unique_ptr<sending::SendLog> open = sending::SendLog::Open(log, error);
    if (!open) return std::string();
    sending::SubmissionRecord record;
    record.source = sending::SendSource::PrintJob;
    record.server = "127.0.0.1:25";
    record.mailbox = "intake@varnel.example";
    record.subject = "季度报告";
    for (int done = 0; done < kRows; done += kRowsAtOnce) {
      record.job = {"alice", "desk7", "urn:uuid:job" + std::to_string(done)};
      std::vector<std::string> recipients;
      for (int i = 0; i < kRowsAtOnce; ++i)
        recipients.push_back(std::to_string(1010000000 + done + i));
      open->AddPending(record, recipients, error);
    }
    open.reset();
    // Every message of a year ago has its answer: set in one statement, since each SetResult
    // is a commit of its own.
    sqlite3* db = nullptr;
    const bool answered =
        sqlite3_open(log.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "UPDATE sends SET result = 'accepted', reply = '250 Message accepted'",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return answered ? log : std::string();
  }();
  return path;
}

void BM_OpenGrownSendLog(benchmark::State& state) {
  const std::string& path = BigLog();
  if (path.empty()) {
    state.SkipWithError("the send log could not be made");
    return;
  }
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(path, error);
    if (!log) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(
        log->AcceptedForJob("urn:uuid:job" + std::to_string(kAskedJob), error));
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_OpenGrownSendLog)->Unit(benchmark::kMillisecond)->UseRealTime();

// What every submission does with the open log besides its own rows: pending rows of ended
// processes marked interrupted, kept copies beyond the limits removed.
void BM_SubmissionUpkeepOfGrownSendLog(benchmark::State& state) {
  const std::string& path = BigLog();
  std::string error;
  std::unique_ptr<sending::SendLog> log =
      path.empty() ? nullptr : sending::SendLog::Open(path, error);
  if (!log) {
    state.SkipWithError("the send log could not be made");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(log->MarkAbandoned());
    benchmark::DoNotOptimize(log->PruneKeptCopies({}, std::time(nullptr)));
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_SubmissionUpkeepOfGrownSendLog)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
