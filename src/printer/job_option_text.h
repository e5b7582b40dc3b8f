#pragma once
#include <string>
#include <string_view>
#include <vector>

// CUPS hands a backend the job's options as one text (argv[5]): "name=value" words between
// blanks, values quoted with ' or " or written as {collections}, a backslash taking the next
// letter as it is, a bare name meaning "true" and "no" + name "false". These read it exactly as
// libcups's cupsParseOptions does, so the backend need not load libcups and the many libraries
// behind it for every job.

namespace printer {

struct JobOption {
  std::string name;
  std::string value;
};

// The options of `text` in the order first named. A name given again (compared without regard
// to ASCII case) keeps its first spelling and takes the last value; reading stops at a word
// that begins with "=" (a value without a name).
std::vector<JobOption> ReadJobOptionText(std::string_view text);

}  // namespace printer
