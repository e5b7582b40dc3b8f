#pragma once
#include <string>

namespace files {

// The extension of the file name in `path` (from the last "." after the last "/"), in lower
// case; "" when the name has none.
std::string LowerExtension(const std::string& path);

}  // namespace files
