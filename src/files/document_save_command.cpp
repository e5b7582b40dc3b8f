/*
 * Turns a snapshot of the document into pages that each have a resolution, passes them to
 * SaveDocument and marks the histories saved only after that succeeds. The direct save and the
 * worker save both go through SaveDocumentSnapshot, which returns its error, while the two callers
 * show it. The worker is given the snapshot and path but not the state.
 */
#include "files/document_save_command.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "editing/edit_history.h"
#include "editing/worker_start.h"
#include "files/document_page.h"
#include "files/document_save.h"
#include "files/image_file_dialog.h"
#include "platform/message_box.h"
#include "view/app_state.h"

namespace files {

namespace {

constexpr double kA4WidthInches = 8.27;
constexpr double kA4HeightInches = 11.69;

// A page without a resolution of its own (a photograph) is given the one that makes it fill
// an A4 sheet, so the PDF's page is a sheet and not a poster.
DocumentPage ToDocumentPage(const OutputPage& page) {
  DocumentPage out;
  out.image = page.pixels;
  if (page.resolutionX > 0 && page.resolutionY > 0) {
    out.dpiX = page.resolutionX;
    out.dpiY = page.resolutionY;
  } else {
    // The larger ratio lets both sides fit: 3000 x 2000 pixels give max(362.8, 171.1), so 363 dpi
    // and a page about 8.3 inches wide.
    const double fit =
        std::max(page.pixels.cols / kA4WidthInches, page.pixels.rows / kA4HeightInches);
    // Small pictures stop at 72 dpi and so stay smaller than the sheet: 400 x 300 pixels would
    // otherwise get 48.
    out.dpiX = out.dpiY = std::max(72, static_cast<int>(std::lround(fit)));
  }
  // The editor holds its pages in colour; a black-and-white one is stored at one bit.
  const cv::Mat blackWhite = BlackWhitePixels(page.pixels);
  if (!blackWhite.empty()) out.image = blackWhite;
  return out;
}

void ReportFailure(const std::string& path, const std::string& why) {
  platform::ShowMessage("保存文档失败：" + path + "\n" + why, "提示",
                        platform::MessageIcon::Warning, true);
}

}  // namespace

bool SaveDocumentSnapshot(const DocumentSnapshot& snapshot, const std::string& path,
                          std::string* error) {
  std::vector<OutputPage> pages;
  if (!ResolveDocument(snapshot, &pages, error)) return false;
  std::vector<DocumentPage> out;
  out.reserve(pages.size());
  for (const OutputPage& page : pages) out.push_back(ToDocumentPage(page));
  // Pages replaced by a black-and-white picture no longer need their colour pixels, so these
  // references go before encoding starts.
  pages.clear();
  if (!SaveDocument(out, path, error)) return false;
  if (snapshot.shownHistory) snapshot.shownHistory->MarkSaved();
  for (int i = 0; i < static_cast<int>(snapshot.pages.size()); ++i) {
    // The shown page was marked through shownHistory above; pages without a history are skipped.
    if (i != snapshot.shown && snapshot.pages[i].history) snapshot.pages[i].history->MarkSaved();
  }
  return true;
}

bool SaveDocumentAs(view::AppState& state, const std::string& path) {
  if (!state.HasPage()) return false;
  std::string error;
  if (SaveDocumentSnapshot(SnapshotDocument(state), path, &error)) return true;
  ReportFailure(path, error);
  return false;
}

void SaveDocumentCommand(QWidget* owner, view::AppState& state) {
  if (!state.HasPage()) return;
  const std::optional<std::string> path = RunSaveDocumentDialog(owner);
  if (!path) return;
  // The capture is built on the calling thread, after the dialog closes.
  editing::StartBusyWorker(state, [snapshot = SnapshotDocument(state), path = *path] {
    std::string error;
    if (!SaveDocumentSnapshot(snapshot, path, &error)) ReportFailure(path, error);
  });
}

}  // namespace files
