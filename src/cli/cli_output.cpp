#include "cli/cli_output.h"

#include <cstdio>

#include "cli/cli_args.h"
#include "platform/message_box.h"

namespace cli {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

void InstallStderrMessages() {
  platform::SetMessageHandler([](const platform::MessageRequest& request) {
    std::fprintf(stderr, "varnel-fax: %s: %s\n", OneLine(request.caption).c_str(),
                 OneLine(request.text).c_str());
    std::fflush(stderr);
  });
}

void PrintError(const std::string& command, const std::string& text) {
  std::fprintf(stderr, "varnel-fax %s: %s\n", command.c_str(), OneLine(text).c_str());
  std::fflush(stderr);
}

int UsageError(const std::string& command, const std::string& text) {
  PrintError(command, text);
  std::fprintf(stderr, "Try 'varnel-fax %s --help'.\n", command.c_str());
  return kExitUsage;
}

}  // namespace cli
