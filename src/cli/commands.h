#pragma once
#include <span>
#include <string>
#include <vector>

// The subcommands of varnel-fax. Each takes the arguments after its name and returns the exit
// status: kExitOk, kExitFailed (something failed; the reason is on stderr) or kExitUsage.

namespace cli {

int RunRender(const std::vector<std::string>& args);
int RunConvert(const std::vector<std::string>& args);
int RunSend(const std::vector<std::string>& args);
int RunNotify(const std::vector<std::string>& args);
int RunLog(const std::vector<std::string>& args);
int RunResend(const std::vector<std::string>& args);
int RunScan(const std::vector<std::string>& args);
int RunContacts(const std::vector<std::string>& args);

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};

// Every subcommand above (command_table.cpp): what varnel-fax-commands runs.
std::span<const Command> AllCommands();

// The whole command line (argv[1] on): runs the subcommand `commands` names; without one, or
// with --help alone, prints the overview; any other name is a usage error.
int RunVarnelFax(const std::vector<std::string>& args, std::span<const Command> commands);

}  // namespace cli
