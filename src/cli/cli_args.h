#pragma once
#include <map>
#include <string>
#include <vector>

// Argument parsing for the subcommands: options before, after or between the operands,
// "-o VALUE", "--output VALUE", "--output=VALUE", flags without a value, and "--" to end the
// options. "-h" and "--help" anywhere ask for the subcommand's help.

namespace cli {

// Exit statuses of varnel-fax.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct OptionSpec {
  std::string shortName;  // "-o", or "" for none
  std::string longName;   // "--output"
  bool takesValue = false;
};

struct ParsedArgs {
  bool help = false;
  std::string
      error;  // a usage error, in plain words (Chinese); "" when the arguments are well formed
  std::map<std::string, std::vector<std::string>> values;  // by long name, in the order given
  std::vector<std::string> operands;

  bool Has(const std::string& longName) const { return values.count(longName) != 0; }
  // The last value given for an option; `fallback` when it was not given.
  std::string Value(const std::string& longName, const std::string& fallback = "") const;
};

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

}  // namespace cli
