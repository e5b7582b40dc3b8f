/*
 * Writes the program's reasons to stderr, flushed after each line. Text passes through OneLine
 * first, so a message holding line breaks cannot turn into several lines; PrintErrorLines splits
 * its text beforehand and hands the pieces to PrintError. UsageError adds the pointer to the help
 * and returns the status its caller passes on.
 */
#include "cli/cli_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
  // The caption ("提示", "Error") says nothing a line on stderr does not.
  platform::SetMessageHandler([](const platform::MessageRequest& request) {
    std::fprintf(stderr, "varnel-fax: %s\n", OneLine(request.text).c_str());
    std::fflush(stderr);
  });
}

void PrintError(const std::string& command, const std::string& text) {
  std::fprintf(stderr, "varnel-fax %s: %s\n", command.c_str(), OneLine(text).c_str());
  std::fflush(stderr);
}

void PrintErrorLines(const std::string& command, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // For "a\n\nb" the middle piece is empty and prints nothing; a "\r" left over from CRLF text
    // becomes a blank in OneLine.
    if (line.find_first_not_of(" \r\t") != std::string::npos) PrintError(command, line);
    start = end + 1;
  }
}

int UsageError(const std::string& command, const std::string& text) {
  PrintError(command, text + "（用法见 varnel-fax " + command + " --help）");
  return kExitUsage;
}

}  // namespace cli
