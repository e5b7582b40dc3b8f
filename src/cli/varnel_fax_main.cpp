// varnel-fax: the fax workstation's command line. Prints the overview and runs `scan` itself;
// hands every other command to the program that runs it (see cli/commands_program.h).
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/commands_program.h"
#include "cli/overview.h"

namespace {

constexpr cli::Command kScan[] = {{"scan", cli::RunScan}};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || cli::IsHelpName(argv[1])) {
    std::setlocale(LC_ALL, "");
    return cli::PrintOverview(argc >= 2);
  }
  if (std::strcmp(argv[1], "scan") != 0) return cli::ExecCompanion(cli::kCommandsProgram, argv);
  // The user's character set and message language (for the C library's and SANE's own texts),
  // and no other part of the locale: loading each costs the scan more than its reading.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  return cli::RunVarnelFax(args, kScan);
}
