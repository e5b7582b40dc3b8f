/*
 * Turns one print job into a fax TIFF through three converter runs, each reading what the one
 * before wrote, and words a failure for the user in Chinese. ConvertJob walks the steps in a fixed
 * order and hands each to RunStep, which cleans up after a failed run. The first failure ends the
 * walk, and its details travel in ChainResult to DescribeChainFailure, which joins step name,
 * reason and converter report into one message. That function needs the limits the chain ran with,
 * since the timeout text quotes them.
 */
#include "intake/job_chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace intake {
namespace {

int At(int folderFd) { return folderFd >= 0 ? folderFd : AT_FDCWD; }

bool Exists(const std::string& path, int folderFd) {
  struct stat st {};
  return fstatat(At(folderFd), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Runs one step; on failure removes the output only when this step created it.
ConversionResult RunStep(ChainStep step, const std::string& input, const std::string& output,
                         const ConverterLimits& limits) {
  // Looked up before the converter starts, because afterwards an older file and a fresh partial
  // one could not be told apart.
  const bool existed = Exists(output, limits.folderFd);
  ConversionResult result =
      step == ChainStep::Pdf
          ? RunTiff2Pdf(input, output, limits)
          : RunGhostscript(input, output, step == ChainStep::HighResolutionTiff, limits);
  FileIdentity partial;
  // The identity itself is not used here; the call only tests that a regular file is there, so a
  // link or folder at that name stays.
  if (!result.Done() && !existed && IdentifyRegularFile(output, partial, limits.folderFd)) {
    unlinkat(At(limits.folderFd), output.c_str(), 0);
  }
  return result;
}

// Why a converter could not be started: the usual cases in the user's words.
std::string StartProblem(int error) {
  if (error == ENOENT) return "找不到该程序";
  if (error == EACCES) return "没有执行权限";
  return std::strerror(error);
}

// Deletes `path` when it is still the regular file `identity` names.
void RemoveIfSame(const std::string& path, const FileIdentity& identity, int folderFd) {
  if (IsSameFile(path, identity, folderFd)) unlinkat(At(folderFd), path.c_str(), 0);
}

}  // namespace

const char* StepName(ChainStep step) {
  switch (step) {
    case ChainStep::HighResolutionTiff:
      return "打印文件转高分辨率 TIFF";
    case ChainStep::Pdf:
      return "TIFF 转 PDF";
    case ChainStep::FaxTiff:
      return "PDF 转传真 TIFF";
  }
  return "";
}

std::string FailureReason(const ConversionResult& result, const ConverterLimits& limits) {
  using Outcome = ConversionResult::Outcome;
  std::ostringstream text;
  switch (result.outcome) {
    case Outcome::NotStarted:
      text << "无法启动转换程序（" << StartProblem(result.process.startError) << "）";
      break;
    case Outcome::Failed:
      if (result.process.status == platform::ProcessResult::Status::Signalled) {
        text << "转换程序被信号 " << result.process.signal << " 终止";
      } else {
        text << "转换程序出错，退出码 " << result.process.exitCode;
      }
      break;
    case Outcome::NoOutput:
      text << "转换程序没有生成输出文件";
      break;
    case Outcome::TimedOut:
      // Rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, while 180000 ms stays
      // 180.
      text << "转换程序超过 " << (limits.timeLimit.count() + 999) / 1000 << " 秒未结束，已停止";
      break;
    case Outcome::Cancelled:
      text << "转换被中止";
      break;
    case Outcome::Done:
      break;
  }
  return text.str();
}

namespace {

// The last `limit` bytes of `text`, starting at a whole UTF-8 letter.
std::string Tail(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // With 700 bytes and a limit of 600 the cut falls at byte 100; if that is inside a multi-byte
  // letter, the loop steps over the letter's remaining continuation bytes (10xxxxxx), so slightly
  // less than the limit may be kept.
  size_t start = text.size() - limit;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return "…" + text.substr(start);
}

}  // namespace

// What the converter said about the failure: Ghostscript's "Error:" lines (it writes them to
// standard output) and the end of the error stream.
std::string ConverterReport(const platform::ProcessResult& process) {
  std::string report;
  std::istringstream lines(process.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Error", 0) == 0) report += line + "\n";
  }
  // The error stream goes last because Tail keeps the end: when the report is too long, the Error
  // lines are cut first.
  report += process.errorOutput;
  while (!report.empty() && (report.back() == '\n' || report.back() == ' ')) report.pop_back();
  return Tail(report, 600);
}

ChainResult ConvertJob(const JobFiles& files, const FileIdentity& job,
                       const ConverterLimits& limits) {
  ChainResult chain;
  struct Step {
    ChainStep step;
    const std::string& input;
    const std::string& output;
  };
  const Step steps[] = {{ChainStep::HighResolutionTiff, files.job, files.tif},
                        {ChainStep::Pdf, files.tif, files.pdf},
                        {ChainStep::FaxTiff, files.pdf, files.tiff}};
  // Holds the identity of the file the current step reads: the checked job at first, then each
  // step's output in turn. If the Pdf step fails for J, J.tif is left in place and becomes
  // keptFile.
  FileIdentity input = job;
  for (const Step& step : steps) {
    ConversionResult result = RunStep(step.step, step.input, step.output, limits);
    if (!result.Done()) {
      chain.failedStep = step.step;
      chain.conversion = std::move(result);
      chain.keptFile = step.input;
      return chain;
    }
    FileIdentity output;
    IdentifyRegularFile(step.output, output, limits.folderFd);
    RemoveIfSame(step.input, input, limits.folderFd);
    input = output;
  }
  chain.done = true;
  return chain;
}

std::string DescribeChainFailure(const JobFiles& files, const ChainResult& result,
                                 const ConverterLimits& limits) {
  // No converter ran in this case, so failedStep and conversion carry no real result and are not
  // quoted.
  if (!result.setupProblem.empty()) {
    return "打印任务转换失败：" + files.job + "\n原因：" + result.setupProblem +
           "\n任务文件保留在：" + result.keptFile;
  }
  std::string text = "打印任务转换失败：" + files.job + "\n步骤：" + StepName(result.failedStep) +
                     "（" + result.conversion.program + "）\n原因：" +
                     FailureReason(result.conversion, limits) + "\n任务文件保留在：" +
                     result.keptFile;
  std::string report = ConverterReport(result.conversion.process);
  if (!report.empty()) text += "\n\n" + report;
  return text;
}

}  // namespace intake
