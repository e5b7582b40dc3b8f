#pragma once
#include <string>

// What varnel-fax prints: results on stdout, progress and errors on stderr, one plain line
// each, so scripts can read them.

namespace cli {

// Message boxes raised by the libraries (no window here) become lines on stderr:
// "varnel-fax: <caption>: <text>", with the text's line breaks turned into blanks.
void InstallStderrMessages();

// "varnel-fax <command>: <text>" on stderr.
void PrintError(const std::string& command, const std::string& text);

// The usage error line, then a pointer to the command's help; returns kExitUsage.
int UsageError(const std::string& command, const std::string& text);

// `text` with every line break (and tab) replaced by a blank: one line, one field.
std::string OneLine(std::string text);

}  // namespace cli
