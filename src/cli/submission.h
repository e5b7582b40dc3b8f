#pragma once
#include <optional>
#include <string>

#include "account/gateways.h"
#include "sending/submit_fax.h"

// What send and resend share: the account look-up and one submission without a dialog, with
// one line per recipient on stdout.

namespace cli {

// The account and its gateway: from the program folder's account file, or from
// `accountFile` when it is not empty. False after the reason went to stderr (one line).
bool LookUpAccount(const std::string& command, const std::string& accountFile,
                   account::Account& account);

// How a command-line submission goes beyond its texts.
struct CommandLineSending {
  std::string attachmentName;  // the name the fax goes under; "" = the file's own
  std::optional<int> retries;  // retries after a passing failure; nullopt = settings.ini's
  bool cover = false;          // a cover page before the fax
};

// Mails `attachment` to every recipient of `recipients` (a send dialog's line) through the
// account's gateway, recorded in the send log as sent from the command line. Prints
// "RECIPIENT<TAB>RESULT<TAB>LOG-ID" (and "<TAB>REPLY" for a refusal) per try on stdout as each
// is known (a try followed by a retry is "retry-wait"; the wait is said on stderr and waited
// for here), then the closing line "提交传真成功！" or "提交传真失败！"; the reasons go to
// stderr, one line each. With `how.cover` a cover page goes before the fax (its text needs a
// QGuiApplication: sending::StartWindowlessTextRendering). True when every recipient accepted.
bool SubmitFromCommandLine(const std::string& command, const account::Account& account,
                           const std::string& recipients, const std::string& subject,
                           const std::string& body, const std::string& attachment,
                           const CommandLineSending& how = {});

}  // namespace cli
