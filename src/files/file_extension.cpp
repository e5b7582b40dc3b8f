/*
 * Cuts a path at its last dot and lowers the rest byte by byte for comparing.
 */
#include "files/file_extension.h"

#include <algorithm>
#include <cctype>

namespace files {

std::string LowerExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // In "/a.b/scan" the dot (2) precedes the last slash (4), so it is a folder's.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace files
