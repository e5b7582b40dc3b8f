#include "files/document_save.h"

#include "files/mat_pixels.h"
#include "files/page_save.h"

namespace files {

bool SaveDocument(const std::vector<DocumentPage>& pages, const std::string& path,
                  std::string* error) {
  // Views of the pictures, no copies; a picture of another kind gives an empty view, which
  // SavePages refuses.
  std::vector<PageView> views;
  views.reserve(pages.size());
  for (const DocumentPage& page : pages)
    views.push_back({ViewOf(page.image), page.dpiX, page.dpiY, {}});
  return SavePages(views, path, error);
}

}  // namespace files
