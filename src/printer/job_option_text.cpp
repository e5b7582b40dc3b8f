#include "printer/job_option_text.h"

#include <algorithm>

namespace printer {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Names compare as CUPS compares them: ASCII letters without regard to case, whatever the
// locale says of other bytes.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

void Add(std::vector<JobOption>& options, std::string name, std::string value) {
  if (name.empty()) return;
  const auto same = std::find_if(options.begin(), options.end(), [&](const JobOption& option) {
    return SameName(option.name, name);
  });
  if (same != options.end()) {
    same->value = std::move(value);
  } else {
    options.push_back({std::move(name), std::move(value)});
  }
}

// Reads one value from `at` up to the blank that ends it. Its parts follow one another without
// a separator: a quoted part (quotes dropped, a backslash takes the next letter, an unclosed
// quote runs to the end), a {collection} (kept with its braces up to the brace that closes the
// first; escaped braces do not count), a comma, or a plain part up to the next blank.
std::string ReadValue(std::string_view text, size_t& at) {
  std::string value;
  // A backslash before another letter stands for that letter; at the very end it stays.
  const auto takeEscaped = [&] {
    if (text[at] == '\\' && at + 1 < text.size()) ++at;
    value += text[at++];
  };
  while (at < text.size() && !IsBlank(text[at])) {
    const char c = text[at];
    if (c == ',') {
      value += text[at++];
    } else if (c == '\'' || c == '"') {
      ++at;
      while (at < text.size() && text[at] != c) takeEscaped();
      if (at < text.size()) ++at;  // the closing quote
    } else if (c == '{') {
      for (int depth = 0; at < text.size();) {
        if (text[at] == '{') {
          ++depth;
        } else if (text[at] == '}' && --depth == 0) {
          value += text[at++];
          break;
        } else if (text[at] == '\\') {
          takeEscaped();
          continue;
        }
        value += text[at++];
      }
    } else {
      while (at < text.size() && !IsBlank(text[at])) takeEscaped();
    }
  }
  return value;
}

}  // namespace

std::vector<JobOption> ReadJobOptionText(std::string_view text) {
  // A whole text in braces is a collection of options: the braces go.
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, text.size() - 2);
  }
  std::vector<JobOption> options;
  size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  skipBlanks();
  while (at < text.size()) {
    const size_t start = at;
    while (at < text.size() && !IsBlank(text[at]) && text[at] != '=') ++at;
    if (at == start) break;
    std::string name(text.substr(start, at - start));
    skipBlanks();
    if (at >= text.size() || text[at] != '=') {
      // A bare name: "true", or "false" after "no".
      if (name.size() >= 2 && SameName(std::string_view(name).substr(0, 2), "no")) {
        Add(options, name.substr(2), "false");
      } else {
        Add(options, std::move(name), "true");
      }
      continue;
    }
    ++at;
    std::string value = ReadValue(text, at);
    skipBlanks();
    Add(options, std::move(name), std::move(value));
  }
  return options;
}

}  // namespace printer
