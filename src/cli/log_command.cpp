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
    "Usage: varnel-fax log [--failed] [--since DATE] [--json]\n"
    "Lists the send log, newest first: one row per recipient of every submission, from the\n"
    "editor, a print job or the command line. Rows of sends that ended without a result are\n"
    "shown as interrupted.\n"
    "\n"
    "      --failed       only rows that were refused, not attempted or interrupted\n"
    "      --since DATE   only rows from DATE on: YYYY-MM-DD, 'YYYY-MM-DD HH:MM[:SS]' (local\n"
    "                     time) or @SECONDS since 1970 UTC\n"
    "      --json         a JSON array of objects instead of lines\n"
    "  -h, --help         this text\n"
    "\n"
    "Each line holds these fields, separated by tabs:\n"
    "  ID  TIME  SOURCE  RESULT  RECIPIENT  SERVER  MAILBOX  SUBJECT  FILE  PAGES  BYTES\n"
    "  SHA256  COPY  REPLY\n"
    "TIME is local time; SOURCE is editor, print-job or command-line; RESULT is accepted,\n"
    "refused, not-attempted, interrupted or pending (still being sent); COPY is kept when the\n"
    "sent file can be sent again ('varnel-fax resend ID'), else pruned.\n";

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
    if (!line.empty() || &field != &fields[0]) line += '\t';
    line += OneLine(field);
  }
  return line;
}

QJsonObject Json(const sending::SendLogRow& row) {
  auto q = [](const std::string& text) { return QString::fromStdString(text); };
  QJsonObject object;
  object["id"] = static_cast<qint64>(row.id);
  object["time"] = static_cast<qint64>(row.time);
  object["local_time"] = q(FormatLocalTime(row.time));
  object["source"] = sending::SourceName(row.source);
  object["result"] = sending::ResultName(row.result);
  object["recipient"] = q(row.recipient);
  object["server"] = q(row.server);
  object["mailbox"] = q(row.mailbox);
  object["subject"] = q(row.subject);
  object["reply"] = q(row.reply);
  object["file_name"] = q(row.fileName);
  object["pages"] = row.pages;
  object["size"] = static_cast<qint64>(row.size);
  object["sha256"] = q(row.sha256);
  object["copy_kept"] = row.copyKept;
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
  if (!parsed.operands.empty()) return UsageError("log", "log takes no operand");
  sending::SendLogFilter filter;
  filter.failedOnly = parsed.Has("--failed");
  if (parsed.Has("--since")) {
    filter.since = ParseSince(parsed.Value("--since"));
    if (!filter.since) {
      return UsageError("log", "--since takes YYYY-MM-DD, 'YYYY-MM-DD HH:MM[:SS]' or @SECONDS");
    }
  }
  const bool json = parsed.Has("--json");

  const std::string path = sending::DefaultSendLogPath();
  if (path.empty()) {
    PrintError("log", "no home folder: the send log has no place");
    return kExitFailed;
  }
  std::vector<sending::SendLogRow> rows;
  if (access(path.c_str(), F_OK) == 0) {  // nothing sent yet: an empty list, no new file
    std::string error;
    std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(path, error);
    if (!log) {
      PrintError("log", error);
      return kExitFailed;
    }
    if (!log->Notice().empty()) PrintError("log", log->Notice());
    error.clear();
    rows = log->List(filter, &error);
    if (!error.empty()) {
      PrintError("log", error);
      return kExitFailed;
    }
  }
  if (json) {
    QJsonArray array;
    for (const sending::SendLogRow& row : rows) array.append(Json(row));
    std::fputs(QJsonDocument(array).toJson(QJsonDocument::Indented).constData(), stdout);
  } else {
    for (const sending::SendLogRow& row : rows) std::printf("%s\n", Line(row).c_str());
  }
  return kExitOk;
}

}  // namespace cli
