// The send log's fixed names and the texts the editor shows for them.
#include <array>
#include <utility>

#include "platform/settings.h"
#include "platform/user_data_folder.h"
#include "sending/send_log.h"

namespace sending {
namespace {

// Searched in both directions, by SourceName and ParseSource, so each value and each name may
// appear once. A new source needs a row here and a larger array size.
constexpr std::array<std::pair<SendSource, const char*>, 3> kSources{{
    {SendSource::Editor, "editor"},
    {SendSource::PrintJob, "print-job"},
    {SendSource::CommandLine, "command-line"},
}};

// `name` is what ParseResult matches and must stay fixed; `text` is only displayed and can be
// reworded freely.
struct ResultNames {
  SendResult result;
  const char* name;
  const char* text;
};
// "accepted" means the gateway took the message, which is all this side can know: it shows as
// 已提交, never as sent.
constexpr std::array<ResultNames, 7> kResults{{
    {SendResult::Pending, "pending", "发送中"},
    {SendResult::Accepted, "accepted", "已提交"},
    {SendResult::Refused, "refused", "失败"},
    {SendResult::NotAttempted, "not-attempted", "未发送"},
    {SendResult::Interrupted, "interrupted", "已中断"},
    {SendResult::Unknown, "unknown", "结果未知"},
    {SendResult::RetryWait, "retry-wait", "等待重试"},
}};

}  // namespace

// The fallback is reached only by a value outside the table, so callers never get null.
const char* SourceName(SendSource source) {
  for (const auto& [value, name] : kSources) {
    if (value == source) return name;
  }
  return "editor";
}

const char* ResultName(SendResult result) {
  for (const ResultNames& entry : kResults) {
    if (entry.result == result) return entry.name;
  }
  return "pending";
}

const char* ResultText(SendResult result) {
  for (const ResultNames& entry : kResults) {
    if (entry.result == result) return entry.text;
  }
  return "";
}

// Compares exactly, including case: "editor" is found, "Editor" gives nullopt. The caller decides
// what an unknown name means.
std::optional<SendSource> ParseSource(const std::string& name) {
  for (const auto& [value, known] : kSources) {
    if (name == known) return value;
  }
  return std::nullopt;
}

std::optional<SendResult> ParseResult(const std::string& name) {
  for (const ResultNames& entry : kResults) {
    if (name == entry.name) return entry.result;
  }
  return std::nullopt;
}

// Pending and RetryWait are left out because their outcome is still open; a waiting row counts
// only once it turns into Refused or Interrupted.
bool IsFailure(SendResult result) {
  return result == SendResult::Refused || result == SendResult::NotAttempted ||
         result == SendResult::Interrupted || result == SendResult::Unknown;
}

// Without the test, a missing home would yield "/sent.db" in the root folder.
std::string DefaultSendLogPath() {
  const std::string folder = platform::UserDataFolder();
  return folder.empty() ? "" : folder + "/sent.db";
}

// "/a/sent.db" gives "/a/sent" and a bare "sent.db" gives "./sent". For "/sent.db" the part before
// the slash is empty, which gives "/sent".
std::string KeptCopyFolder(const std::string& logPath) {
  const size_t slash = logPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : logPath.substr(0, slash);
  return (folder.empty() ? "" : folder) + "/sent";
}

// Copies the settings as they stand, without range checks; 0 passes through and means no limit.
KeepLimits KeepLimitsFromSettings() {
  const platform::Settings& settings = platform::GetSettings();
  KeepLimits limits;
  limits.days = settings.sendLogKeepDays;
  limits.megabytes = settings.sendLogKeepMegabytes;
  return limits;
}

}  // namespace sending
