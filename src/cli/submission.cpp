#include "cli/submission.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/cli_output.h"
#include "sending/send_log.h"

namespace cli {

bool LookUpAccount(const std::string& command, const std::string& accountFile,
                   account::Account& account) {
  if (!accountFile.empty()) {
    if (access(accountFile.c_str(), R_OK) != 0) {
      PrintError(command, "cannot read the account file " + accountFile);
      return false;
    }
    if (account::GetMailAddressFrom(accountFile, account) != 1) {
      PrintError(command, "no usable account in " + accountFile);
      return false;
    }
    return true;
  }
  if (account::GetMailAddress(account) != 1) {
    // The look-up has said why when it could (no user name, no gateway for its domain).
    PrintError(command, "no usable account: log in with the editor (登录) first, or use --account");
    return false;
  }
  return true;
}

void ForgetAccount(account::Account& account) {
  std::fill(account.szPassword.begin(), account.szPassword.end(), '\0');
  account = account::Account{};
}

bool SubmitFromCommandLine(const std::string& command, const account::Account& account,
                           const std::string& recipients, const std::string& subject,
                           const std::string& body, const std::string& attachment) {
  sending::SubmitContext context;
  context.source = sending::SendSource::CommandLine;
  context.showDialog = false;
  context.showMessages = false;
  context.subject = subject;
  context.body = body;
  context.onOutcome = [](const sending::RecipientOutcome& outcome) {
    std::string line = OneLine(outcome.recipient) + "\t" + sending::ResultName(outcome.result) +
                       "\t" + std::to_string(outcome.logId);
    if (!outcome.reply.empty()) line += "\t" + OneLine(outcome.reply);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  const sending::SubmitSummary summary =
      sending::SubmitFax(account.szServer, account.szMailAddress, account.szUsername,
                         account.szPassword, recipients, attachment, context);
  if (!summary.message.empty()) PrintError(command, summary.message);
  if (summary.result != sending::SubmitResult::Sent && !summary.detail.empty()) {
    PrintError(command, summary.detail);
  }
  if (!summary.logNotice.empty()) PrintError(command, summary.logNotice);
  if (!summary.logError.empty()) PrintError(command, "the send log: " + summary.logError);
  return summary.result == sending::SubmitResult::Sent;
}

}  // namespace cli
