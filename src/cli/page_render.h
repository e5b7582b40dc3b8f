#pragma once
#include <string>

namespace cli {

struct RenderResult {
  bool ok = false;
  std::string error;     // why not, in plain words
  std::string tiffPath;  // folder + "/output.tif"
};

// The fax the editor writes for `image`: the file opened as the editor opens it (refused where
// the editor refuses it), fitted to the view at 100 % by the editor's own fit, and written by
// the editor's fax writer with the drawn size and zoom that fit gives. The fax goes to
// `folder`/output.tif; the writer's temporary file lives there too.
RenderResult RenderImageAsFax(const std::string& image, const std::string& folder);

}  // namespace cli
