// varnel-fax send -t RECIPIENTS [-s SUBJECT] [-m TEXT] [--account FILE] FILE
#include <cstdio>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/document_convert.h"
#include "cli/fax_input.h"
#include "cli/page_render.h"
#include "cli/signal_watch.h"
#include "cli/submission.h"
#include "cli/temp_folder.h"
#include "sending/submit_fax.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "Usage: varnel-fax send -t RECIPIENTS [-s SUBJECT] [-m TEXT] [--account FILE] FILE\n"
    "Sends FILE as a fax through the account's gateway, as the send dialog does, without\n"
    "showing it. FILE is judged by its content: a one-bit Group 3/4 fax TIFF is sent as it\n"
    "is, PostScript or PDF is converted like a print job, an image (JPEG, PNG, BMP, TIFF) is\n"
    "rendered as the editor renders the page. One submission runs at a time on this account;\n"
    "a send waits for one under way (the editor's too).\n"
    "\n"
    "  -t, --to RECIPIENTS    fax numbers and mail addresses, separated by blanks or commas\n"
    "  -s, --subject SUBJECT  subject of the messages to mail addresses\n"
    "  -m, --message TEXT     text of the messages to mail addresses\n"
    "      --account FILE     another account file (default: kevper.ini in the program folder)\n"
    "  -h, --help             this text\n"
    "\n"
    "Prints one line per recipient on stdout, as its outcome is known:\n"
    "  RECIPIENT<TAB>RESULT<TAB>LOG-ID[<TAB>REPLY]\n"
    "RESULT is accepted, refused (REPLY says why), unknown (结果未知: the fax went out whole but\n"
    "the server's answer never came, so it may have arrived; 'resend' asks for --force), \n"
    "not-attempted (after an earlier failure) or interrupted. Sending stops at the first failure. "
    "Every recipient is recorded in the send\n"
    "log ('varnel-fax log'). Exit status 1 when any recipient was not accepted.\n";

// Checks the recipients line as the send dialog's line is checked; "" when it is usable.
std::string RecipientsProblem(const std::string& line) {
  const std::vector<std::string> tokens = sending::SplitRecipients(line);
  if (tokens.empty()) return "no recipient in -t";
  for (const std::string& token : tokens) {
    // A leading "+" is decided by the gateway later; everything else is checked here.
    if (sending::ClassifyRecipient(token, true).kind == sending::Recipient::Kind::Refused) {
      return "not a fax number or mail address: " + token;
    }
  }
  return "";
}

// The fax to attach: the file itself, its conversion or its rendering (made in `folder`).
// "" after the reason went to stderr.
std::string PrepareFax(const std::string& file, InputKind kind, const std::string& folder) {
  if (kind == InputKind::FaxTiff) return file;
  if (kind == InputKind::Document) {
    intake::ConverterLimits limits;
    limits.cancelFd = CancelFd();
    const ConvertResult converted = ConvertDocument(file, folder, limits);
    if (!converted.ok) {
      PrintError("send", converted.cancelled ? "interrupted" : converted.error);
      return "";
    }
    return converted.tiffPath;
  }
  const RenderResult rendered = RenderImageAsFax(file, folder);
  if (!rendered.ok) {
    PrintError("send", rendered.error);
    return "";
  }
  return rendered.tiffPath;
}

}  // namespace

int RunSend(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"-t", "--to", true},
                                             {"-s", "--subject", true},
                                             {"-m", "--message", true},
                                             {"", "--account", true}});
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("send", parsed.error);
  if (!parsed.Has("--to")) return UsageError("send", "give the recipients with -t RECIPIENTS");
  if (parsed.operands.size() != 1) return UsageError("send", "give exactly one FILE");
  std::string recipients;
  for (const std::string& part : parsed.values.at("--to")) {
    recipients += (recipients.empty() ? "" : ",") + part;
  }
  if (const std::string problem = RecipientsProblem(recipients); !problem.empty()) {
    return UsageError("send", problem);
  }

  const std::string& file = parsed.operands[0];
  const InputCheck input = ClassifyInput(file);
  if (input.kind == InputKind::Missing || input.kind == InputKind::Unreadable) {
    PrintError("send", file + ": " + input.reason);
    return kExitFailed;
  }
  if (input.kind == InputKind::Other) {
    PrintError("send", file + ": not an image, PostScript, PDF or fax TIFF");
    return kExitFailed;
  }

  account::Account account;
  if (!LookUpAccount("send", parsed.Value("--account"), account)) return kExitFailed;

  TempFolder work;
  if (!work.Ok()) {
    PrintError("send", work.Error());
    ForgetAccount(account);
    return kExitFailed;
  }
  const std::string fax = PrepareFax(file, input.kind, work.Path());
  if (fax.empty()) {
    ForgetAccount(account);
    return kExitFailed;
  }
  // From here a signal ends the process at once (a message may be under way): the send log
  // reads the rows left pending as interrupted.
  DieOnSignal(true);
  const bool sent = SubmitFromCommandLine("send", account, recipients, parsed.Value("--subject"),
                                          parsed.Value("--message"), fax);
  DieOnSignal(false);
  ForgetAccount(account);
  return sent ? kExitOk : kExitFailed;
}

}  // namespace cli
