#pragma once
#include <string>
#include <vector>

#include "sending/fax_tiff_writer.h"

namespace cli {

struct RenderResult {
  bool ok = false;
  std::string error;     // why not, in plain words
  std::string tiffPath;  // folder + "/output.tif"
};

// The pages of one image file as the editor would fax them: the file opened as the editor opens
// it (refused where the editor refuses it) and fitted to the view at 100 % by the editor's own
// fit, each page with the drawn size and zoom that fit gives. One page today (of a multi-page
// TIFF, as the editor opens it, the first); the list leaves room for files of several pages.
struct FilePages {
  bool ok = false;
  std::string error;  // why not, in plain words
  std::vector<sending::FaxPageInput> pages;
};
FilePages PagesOfImageFile(const std::string& image);

// The fax the editor writes for `images`, in order: every file's pages (PagesOfImageFile)
// written by the editor's fax writer as one document, one directory per page. The fax goes to
// `folder`/output.tif; the writer's temporary files live there too. Of several files, each
// page is kept only at its fax size until the writer runs (the writer's own nearest-neighbour
// resample, done early, so the fax is the same), so a long list of photographs does not hold
// every photograph decoded at once. With `clean`, every page is first cleaned as 文档增强 cleans
// it (editing/document_enhance.h; a page already black and white stays as it is); without it the
// fax writer's own threshold decides, as always.
RenderResult RenderImagesAsFax(const std::vector<std::string>& images, const std::string& folder,
                               bool clean = false);

// RenderImagesAsFax of one file: a one-page fax.
RenderResult RenderImageAsFax(const std::string& image, const std::string& folder);

}  // namespace cli
