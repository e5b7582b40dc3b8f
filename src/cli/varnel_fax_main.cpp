// varnel-fax: the fax workstation's command line. `scan` and the overview run here; every other
// subcommand in varnel-fax-commands (see cli/commands_program.h).
#include <clocale>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/commands_program.h"

namespace {

constexpr cli::Command kHere[] = {{"scan", cli::RunScan}};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && !cli::IsHelpName(args.front()) && args.front() != kHere[0].name) {
    return cli::ExecCommandsProgram(argv);
  }
  std::setlocale(LC_ALL, "");
  return cli::RunVarnelFax(args, kHere);
}
