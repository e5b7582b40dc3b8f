// varnel-fax log [--failed] [--since DATE] [--json]
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/log_dates.h"
#include "sending/send_log.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "用法：varnel-fax log [--failed] [--since 日期] [--json]\n"
    "列出发送记录，最新的在前：每次提交（来自编辑器、打印任务或命令行）的每个接收人\n"
    "一行。没有结果就结束的发送显示为 interrupted。\n"
    "\n"
    "      --failed       只列出被拒绝、未尝试或被中止的行\n"
    "      --since 日期   只列出从该时间起的行：YYYY-MM-DD、'YYYY-MM-DD HH:MM[:SS]'（本地\n"
    "                     时间）或 @秒数（自 1970 年起，UTC）\n"
    "      --json         输出 JSON 对象的数组，而不是逐行输出\n"
    "  -h, --help         显示本说明\n"
    "\n"
    "每行的字段以制表符分隔：\n"
    "  ID  TIME  SOURCE  RESULT  RECIPIENT  SERVER  MAILBOX  SUBJECT  FILE  PAGES  BYTES\n"
    "  SHA256  COPY  REPLY\n"
    "TIME 是本地时间；SOURCE 是 editor（编辑器）、print-job（打印任务）或 command-line\n"
    "（命令行）；RESULT 是 accepted（已提交：网关已接受）、refused（失败）、retry-wait\n"
    "（等待重试）、unknown（结果未知）、not-attempted（未发送）、interrupted（已中断）或\n"
    "pending（发送中）；每次尝试一行。SUBJECT 是邮件实际带的主题（传真号码即号码本身）。\n"
    "COPY 是 kept（保留了副本，可以用\n"
    "varnel-fax resend ID 再次发送）或 pruned（副本已清理）。\n"
    "\n"
    "退出状态：0 成功；1 无法读取发送记录（原因见标准错误）；2 用法错误。\n";

// One row as fourteen tab-separated fields, in the order the help text names them; scripts rely on
// that order, so the two must change together.
std::string Line(const sending::SendLogRow& row) {
  const std::string fields[] = {std::to_string(row.id),
                                FormatLocalTime(row.time),
                                sending::SourceName(row.source),
                                sending::ResultName(row.result),
                                row.recipient,
                                row.server,
                                row.mailbox,
                                row.subject,
                                row.fileName,
                                std::to_string(row.pages),
                                std::to_string(row.size),
                                row.sha256,
                                row.copyKept ? "kept" : "pruned",
                                row.reply};
  std::string line;
  for (const std::string& field : fields) {
    // A tab goes before every field but the first. Comparing addresses keeps the separator even if
    // the line is still empty after the first field.
    if (!line.empty() || &field != &fields[0]) line += '\t';
    // Replies and subjects may hold breaks or tabs; OneLine turns them into blanks so a row stays
    // one line with a fixed number of fields.
    line += OneLine(field);
  }
  return line;
}

// The same row for --json. It carries more than the text line: the raw time beside the local one,
// the typed subject, the message, the kept copy's path and the submission. Texts go in unchanged,
// since JSON escapes line breaks itself and OneLine is not needed.
QJsonObject Json(const sending::SendLogRow& row) {
  auto q = [](const std::string& text) { return QString::fromStdString(text); };
  QJsonObject object;
  // The cast selects QJsonValue's qint64 overload whatever integer type the row uses.
  object["id"] = static_cast<qint64>(row.id);
  object["time"] = static_cast<qint64>(row.time);
  object["local_time"] = q(FormatLocalTime(row.time));
  object["source"] = sending::SourceName(row.source);
  object["result"] = sending::ResultName(row.result);
  object["recipient"] = q(row.recipient);
  object["server"] = q(row.server);
  object["mailbox"] = q(row.mailbox);
  object["subject"] = q(row.subject);
  object["typed_subject"] = q(row.typedSubject);
  object["message"] = q(row.message);
  object["reply"] = q(row.reply);
  object["file_name"] = q(row.fileName);
  object["pages"] = row.pages;
  object["size"] = static_cast<qint64>(row.size);
  object["sha256"] = q(row.sha256);
  object["copy_kept"] = row.copyKept;
  // The path is given only while the copy is kept; otherwise the key stays, with an empty text, so
  // every object has the same keys.
  object["kept_copy"] = q(row.copyKept ? row.keptCopy : "");
  object["submission"] = q(row.submission);
  return object;
}

}  // namespace

int RunLog(const std::vector<std::string>& args) {
  const ParsedArgs parsed =
      ParseArgs(args, {{"", "--failed", false}, {"", "--since", true}, {"", "--json", false}});
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("log", parsed.error);
  if (!parsed.operands.empty()) return UsageError("log", "log 不带参数");
  sending::SendLogFilter filter;
  filter.failedOnly = parsed.Has("--failed");
  // Left unset without --since. A date that cannot be parsed is a usage error, never a silently
  // dropped filter, and it is found before the log is opened.
  if (parsed.Has("--since")) {
    filter.since = ParseSince(parsed.Value("--since"));
    if (!filter.since) {
      return UsageError("log", "--since 的值应为 YYYY-MM-DD、'YYYY-MM-DD HH:MM[:SS]' 或 @秒数");
    }
  }
  const bool json = parsed.Has("--json");

  const std::string path = sending::DefaultSendLogPath();
  if (path.empty()) {
    PrintError("log", "没有可用的用户数据文件夹（HOME 未设置），发送记录无处存放");
    return kExitFailed;
  }
  // Stays empty when there is no log file; the output code below then runs as usual and prints no
  // lines, or an empty JSON array.
  std::vector<sending::SendLogRow> rows;
  if (access(path.c_str(), F_OK) == 0) {  // nothing sent yet: an empty list, no new file
    std::string error;
    std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(path, error);
    if (!log) {
      PrintError("log", error);
      return kExitFailed;
    }
    // A notice does not stop the listing; it goes to stderr and leaves stdout to the rows.
    if (!log->Notice().empty()) PrintError("log", log->Notice());
    // Cleared so that the test after List sees only what List reported, not text left over from
    // Open.
    error.clear();
    rows = log->List(filter, &error);
    // Checked before printing, so a failed read never puts part of a list on stdout.
    if (!error.empty()) {
      PrintError("log", error);
      return kExitFailed;
    }
  }
  if (json) {
    QJsonArray array;
    for (const sending::SendLogRow& row : rows) array.append(Json(row));
    // The byte array is a temporary that lives until the end of this statement, long enough for
    // fputs to read its data.
    std::fputs(QJsonDocument(array).toJson(QJsonDocument::Indented).constData(), stdout);
  } else {
    for (const sending::SendLogRow& row : rows) std::printf("%s\n", Line(row).c_str());
  }
  return kExitOk;
}

}  // namespace cli
