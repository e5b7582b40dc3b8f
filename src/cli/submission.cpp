/*
 * Resolves the mail account for a command and runs one fax submission without a dialog, turning
 * what the sending code reports into terminal output. Failure reasons and notices go through
 * PrintError, results to stdout. While SubmitFax runs, the callbacks report retries and outcomes
 * as they come; afterwards its summary supplies the reasons, the closing line, the notices and the
 * return value.
 */
#include "cli/submission.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cli/cli_output.h"
#include "platform/file_error_text.h"
#include "platform/message_box.h"
#include "sending/cover_faxes.h"
#include "sending/send_log.h"

namespace cli {

bool LookUpAccount(const std::string& command, const std::string& accountFile,
                   account::Account& account) {
  // Tested first so that an unreadable file is reported with its errno text; an empty path skips
  // this and leaves the look-up to GetMailAddress.
  if (!accountFile.empty() && access(accountFile.c_str(), R_OK) != 0) {
    PrintError(command, "无法读取账号文件 " + accountFile + "：" + platform::FileErrorText(errno));
    return false;
  }
  // The look-up says why in a message box (the editor's texts); that text becomes the one line
  // of the reason, with where the account comes from.
  std::string told;
  // The handler holds a reference to the local told, so the previous one must be put back before
  // this function returns.
  platform::MessageHandler previous =
      platform::SetMessageHandler([&told](const platform::MessageRequest& request) {
        // The first message wins and later ones are dropped, which keeps the reason to a single
        // text.
        if (told.empty()) told = request.text;
      });
  const int found = accountFile.empty() ? account::GetMailAddress(account)
                                        : account::GetMailAddressFrom(accountFile, account);
  platform::SetMessageHandler(std::move(previous));
  if (found == 1) return true;
  if (told.empty()) told = "请先设置账号，再发送";
  PrintError(command,
             told + (accountFile.empty()
                         ? "（在编辑器中用 工具 → 登录 设置账号，或用 --account 指定账号文件）"
                         : "（账号文件 " + accountFile + "）"));
  return false;
}

bool SubmitFromCommandLine(const std::string& command, const account::Account& account,
                           const std::string& recipients, const std::string& subject,
                           const std::string& body, const std::string& attachment,
                           const CommandLineSending& how) {
  sending::SubmitContext context;
  context.source = sending::SendSource::CommandLine;
  context.showDialog = false;
  context.showMessages = false;
  context.subject = subject;
  context.body = body;
  context.attachmentName = how.attachmentName;
  // Without a count the context's retry stays as constructed; with one, the policy from the
  // settings is loaded and only its number of retries replaced.
  if (how.retries) {
    context.retry = sending::RetryPolicyFromSettings();
    context.retry->retries = *how.retries;
  }
  context.ui.retry = [&command](const sending::RetryNotice& notice) {
    PrintError(command, "发送到 " + notice.recipient + " 失败：" + notice.reply + "；" +
                            sending::RetryText(notice));
  };
  context.cover = how.cover;
  context.makeCovers = sending::MakeCoverFaxes;
  context.onOutcome = [](const sending::RecipientOutcome& outcome) {
    std::string line = OneLine(outcome.recipient) + "\t" + sending::ResultName(outcome.result) +
                       "\t" + std::to_string(outcome.logId);
    if (!outcome.reply.empty()) line += "\t" + OneLine(outcome.reply);
    std::printf("%s\n", line.c_str());
    // Stdout is fully buffered when it goes to a pipe, so without the flush a reader would get the
    // outcomes late.
    std::fflush(stdout);
  };
  const sending::SubmitSummary summary =
      sending::SubmitFax(account, recipients, attachment, context);
  // Why a recipient was not accepted, as the server or the client said it.
  for (const sending::RecipientOutcome& outcome : summary.recipients) {
    // Accepted recipients are skipped even when a reply came with them, since that is no failure;
    // those without a reply have no reason to print.
    if (outcome.reply.empty() || outcome.result == sending::SendResult::Accepted) continue;
    const std::string who = outcome.result == sending::SendResult::Refused
                                ? "发送到 " + outcome.recipient + " 失败："
                                : outcome.recipient + "：";
    PrintError(command, who + outcome.reply);
  }
  if (!summary.recipients.empty()) {
    // The submission's end, as the editor's closing box says it: 提交传真成功！ or 提交传真失败！
    if (!summary.message.empty()) std::printf("%s\n", OneLine(summary.message).c_str());
    std::fflush(stdout);
  } else {
    // Nothing was mailed (an invalid recipient, an unreadable file): the reason.
    const std::string& why = summary.detail.empty() ? summary.message : summary.detail;
    if (!why.empty()) PrintError(command, why);
  }
  if (!summary.logNotice.empty()) PrintError(command, summary.logNotice);
  if (!summary.coverNote.empty()) PrintError(command, summary.coverNote);
  if (!summary.logError.empty()) PrintError(command, "发送记录：" + summary.logError);
  // The notices and log errors printed above don't alter this: a submission that was sent still
  // returns true when logError is set.
  return summary.result == sending::SubmitResult::Sent;
}

}  // namespace cli
