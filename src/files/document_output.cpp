/*
 * Turns document files or the open document into pages with pixels, resolution and fitted size.
 * The open document takes two steps: SnapshotDocument copies what the live state holds, then
 * ResolveDocument gets the other pages' pixels from their history or file without going back to
 * that state. Pages other than the shown one pass through FitAsShown, so their size comes from the
 * editor's own fit.
 */
#include "files/document_output.h"

#include <mutex>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "editing/edit_history.h"
#include "files/document_page.h"
#include "files/image_files.h"
#include "files/image_header.h"
#include "files/pdf_pages.h"
#include "files/tiff_pages.h"
#include "view/app_state.h"
#include "view/cv_image.h"

namespace files {

void FitAsShown(OutputPage& page) {
  view::AppState scratch;
  {
    std::lock_guard<std::mutex> hold(scratch.PageLock);
    scratch.PageImage.Image() = page.pixels;
    scratch.PageImage.SetResolution(page.resolutionX, page.resolutionY);
  }
  // The fit is called with the lock released, as PublishHeldPage does too; the lock is taken again
  // to read the result.
  editing::FitPageToView(scratch);
  std::lock_guard<std::mutex> hold(scratch.PageLock);
  page.drawnWidth = scratch.PageImage.CurrentView.Width();
  page.drawnHeight = scratch.PageImage.CurrentView.Height();
  page.zoomRatio = scratch.ZoomRatio;
}

DocumentRead ReadColourPages(const std::string& path, const PageProgress& progress) {
  DocumentRead read = ReadImageHeader(path).format == ImageFormat::Tiff
                          ? ReadTiffPages(path, progress)
                          : ReadPdfPages(path, progress);
  // Tested before Ok(), which is false for a cancelled reading too; otherwise a cancel would be
  // given an error text.
  if (read.cancelled) {
    read.pages.clear();
    return read;
  }
  // A reading with no error but no pages counts as failed, so after Ok() a caller may use
  // pages[0].
  if (!read.Ok() || read.pages.empty()) {
    if (read.error.empty()) read.error = "载入图像失败：" + path;
    read.pages.clear();
    return read;
  }
  for (DocumentPage& page : read.pages) {
    if (page.image.channels() == 1) cv::cvtColor(page.image, page.image, cv::COLOR_GRAY2BGR);
  }
  return read;
}

bool ReadDocumentFilePages(const std::string& path, std::vector<OutputPage>* pages,
                           std::string* error) {
  DocumentRead read = ReadColourPages(path);
  if (!read.Ok()) {
    *error = read.error;
    return false;
  }
  for (DocumentPage& readPage : read.pages) {
    OutputPage page;
    page.pixels = std::move(readPage.image);
    page.resolutionX = readPage.dpiX;
    page.resolutionY = readPage.dpiY;
    FitAsShown(page);
    pages->push_back(std::move(page));
  }
  return true;
}

cv::Mat HeldPagePixels(const view::HeldPage& page) {
  if (page.history) return page.history->CurrentStep();
  view::CvImage decoded;
  if (!DecodePageFile(page.sourcePath, decoded)) return {};
  return std::as_const(decoded).Image();
}

DocumentSnapshot SnapshotDocument(view::AppState& state) {
  DocumentSnapshot snapshot;
  snapshot.pages = state.Pages.pages;
  snapshot.shown = state.Pages.shown;
  // Pixels, resolution, drawn size and zoom are read under one hold of the lock, so a worker
  // cannot publish a new page between them.
  std::lock_guard<std::mutex> hold(state.PageLock);
  snapshot.shownHistory = state.History;
  const view::CvImage& shown = state.PageImage;
  OutputPage& page = snapshot.shownPage;
  page.pixels = shown.Image();
  shown.GetResolution(&page.resolutionX, &page.resolutionY);
  page.drawnWidth = shown.CurrentView.Width();
  page.drawnHeight = shown.CurrentView.Height();
  page.zoomRatio = state.ZoomRatio;
  return snapshot;
}

bool ResolveDocument(const DocumentSnapshot& snapshot, std::vector<OutputPage>* pages,
                     std::string* error) {
  pages->clear();
  if (snapshot.pages.empty()) {
    pages->push_back(snapshot.shownPage);
    return true;
  }
  for (int i = 0; i < static_cast<int>(snapshot.pages.size()); ++i) {
    // The shown page's entry in the list can lag behind the live state, so the copy made at
    // snapshot time is used.
    if (i == snapshot.shown) {
      pages->push_back(snapshot.shownPage);
      continue;
    }
    const view::HeldPage& held = snapshot.pages[i];
    OutputPage page;
    page.pixels = HeldPagePixels(held);
    // One unreadable page fails the whole document: index 2 is reported as page 3, and the pages
    // already gathered are dropped.
    if (page.pixels.empty()) {
      *error = "第 " + std::to_string(i + 1) + " 页无法读取：" + held.sourcePath;
      pages->clear();
      return false;
    }
    page.resolutionX = held.resolutionX;
    page.resolutionY = held.resolutionY;
    FitAsShown(page);
    pages->push_back(std::move(page));
  }
  return true;
}

}  // namespace files
