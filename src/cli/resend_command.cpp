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
    "用法：varnel-fax resend [--force] [--account 账号文件] 编号...\n"
    "经账号的网关把发送记录中这些编号的行的传真再次发给它们的接收人（同一传真、同一主题\n"
    "的行在一次提交中发送）。有一行不存在或其保留的副本已被清理时，什么也不发送。\n"
    "结果未知的行（传真已完整发出，但网关的回答没有到达）可能已送达：只有给出 --force\n"
    "时才再次发送，否则什么也不发送（退出状态 1）。\n"
    "输出与 send 相同：每个接收人一行，每次提交最后一行是“提交传真成功！”或\n"
    "“提交传真失败！”；新的发送作为新的行记入发送记录。\n"
    "\n"
    "      --force              结果未知的行也再次发送\n"
    "      --account 账号文件   使用另一个账号文件（默认：程序文件夹中的 kevper.ini）\n"
    "  -h, --help               显示本说明\n"
    "\n"
    "退出状态：0 所有接收人都已接受；1 失败（原因见标准错误）；2 用法错误，什么也没做。\n";

// Digits only, so signs and spaces are refused, while leading zeros pass ("007" gives 7). Eighteen
// digits at most keep the value below the int64_t limit of 9223372036854775807, so strtoll cannot
// overflow. "0" is refused by the last test, after `id` has been written.
bool ParseId(const std::string& text, int64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  id = std::strtoll(text.c_str(), nullptr, 10);
  return id > 0;
}

}  // namespace

// Whatever can refuse the request comes before the first submission: the numbers, the log, the
// plan and the account. A return from any of these steps means nothing was sent.
int RunResend(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"", "--account", true}, {"", "--force", false}});
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("resend", parsed.error);
  if (parsed.operands.empty()) return UsageError("resend", "请至少给出一个记录编号");
  std::vector<int64_t> ids;
  // All numbers are read before the log is touched, so "12 x" is a usage error and row 12 is not
  // sent. A number given twice stays twice in the list handed to PlanResend.
  for (const std::string& text : parsed.operands) {
    int64_t id = 0;
    if (!ParseId(text, id)) return UsageError("resend", "不是记录编号：" + text);
    ids.push_back(id);
  }

  const std::string path = sending::DefaultSendLogPath();
  // Tested before Open, so a log that does not exist yet is reported as empty rather than as a
  // failure to open it.
  if (path.empty() || access(path.c_str(), F_OK) != 0) {
    PrintError("resend", "发送记录是空的：还没有发送过传真");
    return kExitFailed;
  }
  // Declared outside the block because it has to outlive the log, which closes at the block's end.
  sending::ResendPlan plan;
  {
    std::string error;
    std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(path, error);
    if (!log) {
      PrintError("resend", error);
      return kExitFailed;
    }
    // A notice is not a failure: it goes to stderr and the resend carries on.
    if (!log->Notice().empty()) PrintError("resend", log->Notice());
    plan = sending::PlanResend(*log, ids);
  }  // closed before sending: the submission opens the log itself
  if (!plan.problems.empty()) {
    for (const std::string& problem : plan.problems) PrintError("resend", problem);
    return kExitFailed;
  }
  // One such row holds back the whole request, including rows whose outcome is known; each is
  // named so the user can judge before repeating with --force.
  if (!plan.unknownOutcome.empty() && !parsed.Has("--force")) {
    for (int64_t id : plan.unknownOutcome) {
      PrintError("resend", "记录 " + std::to_string(id) +
                               " 的结果未知，对方可能已经收到传真；确认要再发送一次请加 --force");
    }
    return kExitFailed;
  }

  account::Account account;
  if (!LookUpAccount("resend", parsed.Value("--account"), account)) return kExitFailed;
  // Switched back after the loop, which is why a failed submission leaves by `break` and not by
  // `return`.
  DieOnSignal(true);
  bool sent = true;
  for (const sending::ResendSubmission& submission : plan.submissions) {
    // The first send's texts, and the fax under its first name (the copy's is a hash).
    sent = SubmitFromCommandLine("resend", account, submission.recipients, submission.subject,
                                 submission.message, submission.attachment,
                                 {submission.fileName, std::nullopt});
    if (!sent) break;  // as within one submission: stop at the first failure
  }
  DieOnSignal(false);
  // With three submissions and the second failing, the first has gone out, the third is not tried
  // and the status is 1.
  return sent ? kExitOk : kExitFailed;
}

}  // namespace cli
