#pragma once
#include <string>
#include <vector>

#include "files/page_view.h"

namespace files {

// Saves the pages of a document at `path`, as SaveDocument (files/document_save.h) says, from
// plain pixels: no image library is needed, so the scanner's command line writes its pages
// with this.
bool SavePages(const std::vector<PageView>& pages, const std::string& path, std::string* error);

}  // namespace files
