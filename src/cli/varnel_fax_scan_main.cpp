// varnel-fax-scan: `varnel-fax scan`, linked with no more than scanning and writing the
// document need; varnel-fax hands over to it by exec.
#include <clocale>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

constexpr cli::Command kScan[] = {{"scan", cli::RunScan}};

}  // namespace

int main(int argc, char** argv) {
  // The user's character set and message language (for the C library's and SANE's own texts),
  // and no other part of the locale: loading each costs the scan more than its reading.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  return cli::RunVarnelFax(args, kScan);
}
