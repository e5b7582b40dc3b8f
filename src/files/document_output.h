#pragma once
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "files/document_page.h"
#include "view/document.h"

namespace editing {
class EditHistory;
}  // namespace editing

namespace view {
struct AppState;
}  // namespace view

namespace files {

// Every page of the document as it stands, for what goes out whole (the fax, the document
// file, the printer).

// One page: its pixels, its source resolution, and the size it is drawn at on the canvas with
// the zoom of that view (the fax is fitted to the sheet from these, as for the page shown).
struct OutputPage {
  cv::Mat pixels;  // shared; never written
  int resolutionX = 0;
  int resolutionY = 0;
  int drawnWidth = 0;
  int drawnHeight = 0;
  double zoomRatio = 1.0;
};

// What the pages are, taken on the UI thread without reading any pixels that are not at hand
// (the shown page's pixels and view, the others' histories and files); resolved later on a
// worker. A state without a document gives the page shown alone.
struct DocumentSnapshot {
  std::vector<view::HeldPage> pages;
  int shown = 0;
  OutputPage shownPage;
  std::shared_ptr<editing::EditHistory> shownHistory;
};
DocumentSnapshot SnapshotDocument(view::AppState& state);

// The pages in order. A page not shown is fitted as showing it would fit it. False with the
// page's number and file in `error` when a page cannot be read any more.
bool ResolveDocument(const DocumentSnapshot& snapshot, std::vector<OutputPage>* pages,
                     std::string* error);

// The drawn size and zoom the editor's fit gives `page` (its pixels and resolution set), in a
// state of its own without a window: the fit does not depend on the window's size.
void FitAsShown(OutputPage& page);

// Every page of a PDF (at the settings' resolution) or a TIFF of several pages, in colour as the
// editor holds its pages. `progress` is asked after each page.
DocumentRead ReadColourPages(const std::string& path, const PageProgress& progress = {});

// The same, each page fitted as the editor shows it (the command line's fax of such a file).
// False with the message in `error`.
bool ReadDocumentFilePages(const std::string& path, std::vector<OutputPage>* pages,
                           std::string* error);

// The pixels of a page not shown: its history's current step, or its file decoded. Empty when that
// cannot be read.
cv::Mat HeldPagePixels(const view::HeldPage& page);

}  // namespace files
