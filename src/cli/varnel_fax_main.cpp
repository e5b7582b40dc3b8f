// varnel-fax: the fax workstation's command line. Prints the overview itself and hands every
// command to the program that runs it (see cli/commands_program.h).
#include <clocale>
#include <cstring>

#include "cli/commands_program.h"
#include "cli/overview.h"

int main(int argc, char** argv) {
  if (argc < 2 || cli::IsHelpName(argv[1])) {
    std::setlocale(LC_ALL, "");
    return cli::PrintOverview(argc >= 2);
  }
  const bool scan = std::strcmp(argv[1], "scan") == 0;
  return cli::ExecCompanion(scan ? cli::kScanProgram : cli::kCommandsProgram, argv);
}
