#pragma once
#include <string>

// What varnel-fax prints: results on stdout, reasons on stderr, one plain line each, so
// scripts can read them. The texts are Chinese, as the editor's; where the editor has a text
// for the same thing (提交传真失败！, 接收人无效), it is that text.

namespace cli {

// Message boxes raised by the libraries (no window here) become lines on stderr:
// "varnel-fax: <text>", with the text's line breaks turned into blanks.
void InstallStderrMessages();

// "varnel-fax <command>: <text>" on stderr, as one line.
void PrintError(const std::string& command, const std::string& text);

// Each non-empty line of `text` as a line of its own, as PrintError prints one.
void PrintErrorLines(const std::string& command, const std::string& text);

// The usage error with a pointer to the command's help, on one line; returns kExitUsage.
int UsageError(const std::string& command, const std::string& text);

// `text` with every line break (and tab) replaced by a blank: one line, one field.
std::string OneLine(std::string text);

}  // namespace cli
