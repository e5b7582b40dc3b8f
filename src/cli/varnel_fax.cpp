#include <cstdio>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "view/large_page_allocator.h"
#include "cli/signal_watch.h"

namespace cli {
namespace {

constexpr const char* kOverview =
    "Usage: varnel-fax COMMAND [OPTIONS] [ARGUMENTS]\n"
    "Prepares and sends faxes with the fax workstation's own writer, converters and account.\n"
    "\n"
    "Commands:\n"
    "  render IMAGE -o OUT.tif     the fax the editor would send for IMAGE\n"
    "  convert JOB -o OUT.tiff     a PostScript or PDF file converted like a print job\n"
    "  send -t RECIPIENTS FILE     send FILE (image, PostScript, PDF or fax TIFF)\n"
    "  notify JOB                  announce a print job to the running editor\n"
    "  log                         the send log, newest first\n"
    "  resend ID...                send logged faxes again\n"
    "\n"
    "'varnel-fax COMMAND --help' describes a command.\n"
    "Exit status: 0 success, 1 something failed, 2 usage error.\n";

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};

constexpr Command kCommands[] = {
    {"render", RunRender}, {"convert", RunConvert}, {"send", RunSend},
    {"notify", RunNotify}, {"log", RunLog},         {"resend", RunResend},
};

}  // namespace

int RunVarnelFax(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(kOverview, stderr);
    return kExitUsage;
  }
  const std::string& name = args.front();
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kOverview, stdout);
    return kExitOk;
  }
  for (const Command& command : kCommands) {
    if (name == command.name) {
      InstallStderrMessages();
      StartSignalWatch();
      UseLargePagesForImages();
      return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  std::fprintf(stderr, "varnel-fax: unknown command '%s'\nTry 'varnel-fax --help'.\n",
               OneLine(name).c_str());
  return kExitUsage;
}

}  // namespace cli
