// Child processes from argument vectors: arguments arrive whole, output is captured, and a
// child that outlives its time limit or is cancelled is stopped with everything it started.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using platform::ProcessOptions;
using platform::ProcessResult;
using platform::RunProcess;
using Status = ProcessResult::Status;
using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether `pid` still runs. A killed process whose parent is gone may linger as a zombie until
// the machine's init reaps it; it runs no more.
bool Alive(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  if (end == std::string::npos || end + 2 >= stat.size()) return false;
  const char state = stat[end + 2];
  return state != 'Z' && state != 'X';
}

// Whether `pid` is gone within a second (a killed process takes a moment to die).
bool Ends(pid_t pid) {
  for (int i = 0; i < 100 && Alive(pid); ++i) std::this_thread::sleep_for(10ms);
  return !Alive(pid);
}

// The process ids a script wrote into `path`, one per line.
std::vector<pid_t> Pids(const std::string& path) {
  std::vector<pid_t> pids;
  std::istringstream lines(ReadFile(path));
  for (pid_t pid; lines >> pid;) pids.push_back(pid);
  return pids;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(ProcessTest, EveryArgumentArrivesWholeAndNoShellReadsIt) {
  const std::string marker = Path("marker");
  const std::vector<std::string> words = {
      "two words", "\"quoted\"", "中文 路径.ps",  "$(touch " + marker + ")", "a;b|c&d",
      "`id`",      "",           "-not-an-option"};
  std::vector<std::string> arguments = {"printf", "[%s]\\n"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  ProcessResult result = RunProcess(arguments);
  ASSERT_TRUE(result.Succeeded()) << result.errorOutput;
  std::string expected;
  for (const std::string& word : words) expected += "[" + word + "]\n";
  EXPECT_EQ(result.output, expected);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ProcessTest, ExitCodeAndBothStreamsAreReported) {
  ProcessResult result = RunProcess({"sh", "-c", "echo out; echo err >&2; echo more >&2; exit 3"});
  EXPECT_EQ(result.status, Status::Exited);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.output, "out\n");
  EXPECT_EQ(result.errorOutput, "err\nmore\n");
}

TEST_F(ProcessTest, StandardInputIsEmpty) {
  ProcessResult result = RunProcess({"cat"}, {.timeLimit = 20s});
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "");
}

TEST_F(ProcessTest, AProgramThatCannotRunIsNotStarted) {
  const std::string notExecutable = Path("plain.txt");
  std::ofstream(notExecutable) << "echo hi\n";
  struct Case {
    std::string program;
    int error;
  };
  const Case cases[] = {{"varnel-no-such-program", ENOENT},
                        {Path("missing/gs"), ENOENT},
                        {notExecutable, EACCES},
                        {"", ENOENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ProcessResult result = RunProcess({c.program, "x"});
    EXPECT_EQ(result.status, Status::NotStarted);
    EXPECT_EQ(result.startError, c.error);
  }
}

TEST_F(ProcessTest, AChildKilledByASignalIsNotASuccess) {
  ProcessResult result = RunProcess({"sh", "-c", "kill -TERM $$"});
  EXPECT_EQ(result.status, Status::Signalled);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_FALSE(result.Succeeded());
}

TEST_F(ProcessTest, AChildOverItsTimeLimitIsStoppedWithWhatItStarted) {
  const std::string pids = Path("pids");
  ProcessResult result = RunProcess(
      {"sh", "-c", "echo $$ > \"$0\"; sleep 60 & echo $! >> \"$0\"; echo started; wait", pids},
      {.timeLimit = 2s});  // long enough for the script to start its sleep on a busy machine
  EXPECT_EQ(result.status, Status::TimedOut);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.output, "started\n");
  const std::vector<pid_t> started = Pids(pids);
  ASSERT_EQ(started.size(), 2u);
  for (pid_t pid : started) EXPECT_TRUE(Ends(pid)) << pid;
}

TEST_F(ProcessTest, AGrandchildHoldingTheOutputDoesNotKeepTheCallWaiting) {
  // The script ends at once; the sleep it leaves behind holds the output pipe open. The call
  // returns when the script ends (not after the time limit) and takes the sleep with it.
  const std::string pids = Path("pids");
  ProcessResult result =
      RunProcess({"sh", "-c", "sleep 60 & echo $! > \"$0\"; echo done", pids}, {.timeLimit = 120s});
  EXPECT_EQ(result.status, Status::Exited);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "done\n");
  const std::vector<pid_t> started = Pids(pids);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(Ends(started[0]));
}

TEST_F(ProcessTest, ACancelledChildIsStopped) {
  int cancel = eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(cancel, 0);
  const std::string pids = Path("pids");
  std::thread canceller([&] {
    // Once the child is surely running.
    for (int i = 0; i < 1000 && Pids(pids).empty(); ++i) std::this_thread::sleep_for(10ms);
    uint64_t one = 1;
    EXPECT_EQ(write(cancel, &one, sizeof one), 8);
  });
  ProcessResult result = RunProcess({"sh", "-c", "echo $$ > \"$0\"; exec sleep 60", pids},
                                    {.timeLimit = 120s, .cancelFd = cancel});
  canceller.join();
  close(cancel);
  EXPECT_EQ(result.status, Status::Cancelled);
  ASSERT_EQ(Pids(pids).size(), 1u);
  EXPECT_TRUE(Ends(Pids(pids)[0]));
}

TEST_F(ProcessTest, OnlyTheEndOfALongOutputIsKept) {
  ProcessResult result =
      RunProcess({"sh", "-c", "seq 1 200000; echo tail-of-errors >&2"}, {.outputLimit = 1000});
  ASSERT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output.size(), 1000u);
  EXPECT_EQ(result.output.substr(result.output.size() - 14), "199999\n200000\n");
  EXPECT_EQ(result.errorOutput, "tail-of-errors\n");
}

}  // namespace
