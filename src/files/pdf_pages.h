#pragma once
#include <string>

#include "files/document_page.h"

namespace files {

// The resolution PDF pages are rendered at: [document] pdf_dpi in settings.ini, 200 by default.
int PdfRenderDpi();

// Renders every page of the PDF file `path` with Poppler at `dpi` (72..1200), colour kept, as
// BGR pages of that resolution. A file that cannot be read, a damaged PDF or not a PDF at all,
// one locked by a password, one without pages, or a page that would be kPageSideLimit pixels
// or more on a side at this resolution gives no pages and a message in `error`. `progress` is
// asked after each page; it runs on the reading thread (the caller's worker).
DocumentRead ReadPdfPages(const std::string& path, int dpi, const PageProgress& progress = {});

// The same at PdfRenderDpi().
DocumentRead ReadPdfPages(const std::string& path, const PageProgress& progress = {});

}  // namespace files
