#pragma once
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

// The whole command line (argv[1] on): picks the subcommand; without one, or with --help
// alone, prints the overview.
int RunVarnelFax(const std::vector<std::string>& args);

}  // namespace cli
