#include "intake/document_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "intake/job_chain.h"
#include "intake/job_files.h"
#include "platform/file_error_text.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace intake {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool CopyInto(int from, const std::string& to, std::string& error) {
  platform::UniqueFd out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.Get() < 0) {
    error = "无法建立副本：" + platform::FileErrorText(errno);
    return false;
  }
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = "无法读取：" + platform::FileErrorText(errno);
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out.Get(), buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error = "无法建立副本：" + platform::FileErrorText(put < 0 ? errno : ENOSPC);
        return false;
      }
      done += put;
    }
  }
  return true;
}

namespace {

// The first bytes of `fd` (read from its start; the offset moves).
std::string Head(int fd) {
  char head[8] = {};
  const ssize_t got = pread(fd, head, sizeof head, 0);
  return got > 0 ? std::string(head, static_cast<size_t>(got)) : std::string();
}

// The name the converted fax is sent under: the document's own with ".tiff", its bytes that
// are not UTF-8 replaced (a mail names its attachment in UTF-8), never hidden or empty.
std::string FaxName(const std::string& document) {
  std::string name = platform::ValidUtf8(fs::path(document).filename().string());
  if (name.empty() || name[0] == '.') name = "job" + name;
  return name + ".tiff";
}

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Why the chain failed, naming the user's document: the step, the reason, then what the
// converter said, a line each. The private copy's path, should the converter name it, is
// replaced by the document's.
std::string DescribeFailure(const std::string& document, const std::string& copy,
                            const ChainResult& chain, const ConverterLimits& limits) {
  const ConversionResult& run = chain.conversion;
  std::string text = document + "：转换失败（" + StepName(chain.failedStep) + "，" + run.program +
                     "）：" + FailureReason(run, limits);
  const std::string report = ConverterReport(run.process);
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    if (line.find_first_not_of(" \r\t") != std::string::npos) {
      text += "\n" + run.program + "：" + line;
    }
    start = end + 1;
  }
  return ReplaceAll(text, copy, document);
}

}  // namespace

ConvertResult ConvertDocument(const std::string& document, const std::string& folder,
                              const ConverterLimits& limits) {
  ConvertResult result;
  // Non-blocking, so a FIFO given by mistake is refused below instead of hanging the open.
  platform::UniqueFd in(open(document.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.Get() < 0) {
    result.error = document + "：" + platform::FileErrorText(errno);
    return result;
  }
  struct stat st {};
  if (fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = document + "：不是普通文件";
    return result;
  }
  const std::string head = Head(in.Get());
  const bool pdf = head.rfind("%PDF", 0) == 0;
  if (!pdf && head.rfind("%!", 0) != 0) {
    result.error = document + "：不是 PostScript 或 PDF 文件";
    return result;
  }
  const std::string copy = folder + (pdf ? "/job.pdf" : "/job.ps");
  std::string error;
  if (lseek(in.Get(), 0, SEEK_SET) != 0 || !CopyInto(in.Get(), copy, error)) {
    result.error = document + "：" + (error.empty() ? platform::FileErrorText(errno) : error);
    return result;
  }
  // The copy is ours, in our private folder: the listener's checks hold for it.
  const JobFileCheck check = CheckJobFile(copy);
  if (!check.accepted) {
    result.error = document + "：" + check.reason;
    return result;
  }
  const JobFiles files = NamesFor(copy);
  const ChainResult chain = ConvertJob(files, check.identity, limits);
  if (!chain.done) {
    result.cancelled = chain.conversion.outcome == ConversionResult::Outcome::Cancelled;
    result.error = DescribeFailure(document, copy, chain, limits);
    return result;
  }
  const std::string named = folder + "/" + FaxName(document);
  if (std::rename(files.tiff.c_str(), named.c_str()) != 0) {
    result.error = document + "：" + platform::FileErrorText(errno);
    return result;
  }
  result.ok = true;
  result.tiffPath = named;
  return result;
}

}  // namespace intake
