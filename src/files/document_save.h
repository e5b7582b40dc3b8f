#pragma once
#include <string>
#include <vector>

#include "files/document_page.h"

namespace files {

// Saves every page of a document at `path`, by its extension (any case): ".tif"/".tiff" a
// multi-page TIFF, ".pdf" a PDF. Black-and-white pages are stored at one bit per pixel in
// CCITT Group 4, grey and colour pages as JPEG, each page with its resolution. The file is
// written under a temporary name and renamed when complete, so on failure nothing is left and
// an existing file keeps its content. False with the message to show in `error` (no pages,
// a page that is not 8-bit grey or BGR, or has no resolution, another extension, a write error).
bool SaveDocument(const std::vector<DocumentPage>& pages, const std::string& path,
                  std::string* error);

}  // namespace files
