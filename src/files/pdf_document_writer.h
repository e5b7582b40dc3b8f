#pragma once
#include <string>
#include <vector>

#include "files/page_view.h"

namespace files {

// Writes `pages` as a new PDF file at `path`, one image per page filling it, the page measuring
// pixels / dpi inches: black-and-white pages as one-bit images in CCITT Group 4
// (/CCITTFaxDecode, /K -1), grey and colour pages as JPEG (/DCTDecode). False, with the reason
// in `error`, when a page cannot be encoded or the file written; the file may then be
// incomplete (SavePages writes to a temporary name).
bool WritePdfPages(const std::vector<PageView>& pages, const std::string& path, std::string* error);

}  // namespace files
