#pragma once
#include <string>
#include <vector>

#include "files/page_view.h"

namespace files {

// Writes `pages` as the directories of a new TIFF file at `path`: black-and-white pages one bit
// per pixel in CCITT Group 4, grey and colour pages JPEG-compressed (colour as YCbCr), each
// with its resolution. False, with the reason in `error`, when a page cannot be written; the
// file may then be incomplete (SavePages writes to a temporary name).
bool WriteTiffPages(const std::vector<PageView>& pages, const std::string& path,
                    std::string* error);

}  // namespace files
