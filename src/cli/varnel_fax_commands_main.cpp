// varnel-fax-commands: every subcommand of varnel-fax; varnel-fax hands over to it by exec.
#include <clocale>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "view/large_page_allocator.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  // Its commands work on images through OpenCV (varnel-fax-scan, which loads none, does not).
  view::UseLargePagesForImages();
  return cli::RunVarnelFax(args, cli::AllCommands());
}
