/*
 * Picks the subcommand named by the first argument from the table it is given and returns its exit
 * code; no arguments or a help name print the overview instead.
 */
#include <cstdio>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/overview.h"
#include "cli/signal_watch.h"

namespace cli {

int RunVarnelFax(const std::vector<std::string>& args, std::span<const Command> commands) {
  if (args.empty()) return PrintOverview(false);
  const std::string& name = args.front();
  if (IsHelpName(name.c_str())) return PrintOverview(true);
  for (const Command& command : commands) {
    if (name == command.name) {
      InstallStderrMessages();
      // Done before run, so that threads the command starts inherit the blocked signals.
      StartSignalWatch();
      return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  std::fprintf(stderr, "varnel-fax: 未知命令 '%s'（用法见 varnel-fax --help）\n",
               OneLine(name).c_str());
  return kExitUsage;
}

}  // namespace cli
