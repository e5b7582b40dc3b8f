// varnel-fax resend [--account FILE] ID...
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/signal_watch.h"
#include "cli/submission.h"
#include "sending/send_log.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "Usage: varnel-fax resend [--force] [--account FILE] ID...\n"
    "Sends the faxes of the send log's rows ID... again, to their recipients, through the\n"
    "account's gateway (rows of the same fax and subject go in one submission). Nothing is\n"
    "sent when a row is unknown or its kept copy was pruned. Prints one line per recipient\n"
    "as 'send' does; the new sends are logged as rows of their own.\n"
    "A row whose result is unknown (结果未知) may have reached its recipient already: it is\n"
    "sent again only with --force, otherwise nothing is sent (exit status 1).\n"
    "\n"
    "      --force          also send rows whose result is unknown\n"
    "      --account FILE   another account file (default: kevper.ini in the program folder)\n"
    "  -h, --help           this text\n";

bool ParseId(const std::string& text, int64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  id = std::strtoll(text.c_str(), nullptr, 10);
  return id > 0;
}

}  // namespace

int RunResend(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"", "--account", true}, {"", "--force", false}});
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("resend", parsed.error);
  if (parsed.operands.empty()) return UsageError("resend", "give at least one ID");
  std::vector<int64_t> ids;
  for (const std::string& text : parsed.operands) {
    int64_t id = 0;
    if (!ParseId(text, id)) return UsageError("resend", "not a row ID: " + text);
    ids.push_back(id);
  }

  const std::string path = sending::DefaultSendLogPath();
  if (path.empty() || access(path.c_str(), F_OK) != 0) {
    PrintError("resend", "nothing has been sent yet: the send log is empty");
    return kExitFailed;
  }
  sending::ResendPlan plan;
  {
    std::string error;
    std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(path, error);
    if (!log) {
      PrintError("resend", error);
      return kExitFailed;
    }
    if (!log->Notice().empty()) PrintError("resend", log->Notice());
    plan = sending::PlanResend(*log, ids);
  }  // closed before sending: the submission opens the log itself
  if (!plan.problems.empty()) {
    for (const std::string& problem : plan.problems) PrintError("resend", problem);
    return kExitFailed;
  }
  if (!plan.unknownOutcome.empty() && !parsed.Has("--force")) {
    for (int64_t id : plan.unknownOutcome) {
      PrintError("resend", "记录 " + std::to_string(id) +
                               " 的结果未知，对方可能已经收到传真；确认要再发送一次请加 --force");
    }
    return kExitFailed;
  }

  account::Account account;
  if (!LookUpAccount("resend", parsed.Value("--account"), account)) return kExitFailed;
  DieOnSignal(true);
  bool sent = true;
  for (const sending::ResendSubmission& submission : plan.submissions) {
    sent = SubmitFromCommandLine("resend", account, submission.recipients, submission.subject, "",
                                 submission.attachment);
    if (!sent) break;  // as within one submission: stop at the first failure
  }
  DieOnSignal(false);
  ForgetAccount(account);
  return sent ? kExitOk : kExitFailed;
}

}  // namespace cli
