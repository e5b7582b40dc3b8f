#include "files/document_pages.h"

#include <tiffio.h>

#include <QString>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "files/document_output.h"
#include "files/image_files.h"
#include "files/image_header.h"
#include "files/pdf_pages.h"
#include "files/tiff_pages.h"
#include "platform/message_box.h"
#include "platform/tiff_open.h"
#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/canvas_host.h"
#include "view/document.h"
#include "view/view.h"

namespace files {

namespace fs = std::filesystem;

namespace {

// Brings the shown page's entry up to date with the live state, which is the page's truth
// while it is shown.
void HoldShownPage(view::AppState& state) {
  view::Document& document = state.Pages;
  if (document.shown < 0 || document.shown >= document.Count()) return;
  view::HeldPage& page = document.pages[document.shown];
  std::lock_guard<std::mutex> hold(state.PageLock);
  page.filePath = state.CurrentFilePath;
  page.loadedFilePath = state.LoadedFilePath;
  page.loadedFingerprint = state.LoadedPageFingerprint;
  page.resolutionX = 0;
  page.resolutionY = 0;
  state.PageImage.GetResolution(&page.resolutionX, &page.resolutionY);
  page.history = state.History;
}

// An image file's page left as it was opened goes back to being its file's name: twenty
// photographs looked through cost no more than twenty names. Its history had nothing to undo;
// the file is read again when the page is shown.
void ForgetUntouchedPage(view::HeldPage& page) {
  if (!page.sourcePath.empty() && page.history && page.history->Count() == 1 &&
      page.history->IsSaved() && page.filePath == page.sourcePath) {
    page.history.reset();
  }
}

// Puts `page` in the live state as the page shown, its pixels `pixels`.
void PublishHeldPage(view::AppState& state, view::HeldPage& page, const cv::Mat& pixels) {
  state.ActiveTracker.reset();
  view::ResetView(state);
  const bool fresh = !page.history;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    editing::BumpPageEpoch(state);  // results of workers started on the other page are dropped
    // The displayed pixels get their own buffer (commands may write into them); the source
    // may share the history's pixels, which nobody writes once recorded.
    state.PageImage.Image() = pixels.clone();
    state.PageImage.Source() = pixels;
    state.PageImage.SetResolution(page.resolutionX, page.resolutionY);
    state.CurrentFilePath = page.filePath;
    state.LoadedFilePath = page.loadedFilePath;
    state.LoadedPageFingerprint = page.loadedFingerprint;
    state.History = page.history;
  }
  if (fresh) {
    editing::StartNewHistory(state);
    editing::RecordNewPage(state);
    state.History->MarkSaved();
    page.history = state.History;
  } else {
    editing::FitPageToView(state);
    view::RefreshView(state, true);
  }
}

}  // namespace

bool IsDocumentFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;  // a FIFO would block the read
  std::ifstream file(path, std::ios::binary);
  char start[5] = {};
  if (!file.read(start, 5)) return false;
  if (std::memcmp(start, "%PDF-", 5) == 0) return true;
  const bool tiffMagic = std::memcmp(start, "II*\0", 4) == 0 || std::memcmp(start, "MM\0*", 4) == 0;
  if (!tiffMagic) return false;
  platform::TiffHandle tiff = platform::OpenTiffQuietly(path);
  return tiff && TIFFNumberOfDirectories(tiff.get()) >= 2;
}

namespace {

// A page that lives in its history only (no sourcePath), its first step `read`'s pixels.
view::HeldPage PageInHistory(view::AppState& state, DocumentPage read, const std::string& path) {
  view::HeldPage page;
  page.id = state.Pages.NewId();
  page.filePath = path;
  page.resolutionX = read.dpiX;
  page.resolutionY = read.dpiY;
  page.history = std::make_shared<editing::EditHistory>(editing::EditHistory::kMaxSteps);
  page.history->RecordStep(std::move(read.image), path);
  return page;
}

// Reads every page of a PDF or a TIFF of several pages as pages of the document, each with a
// history of its own whose first step is the page as read (in colour, as the editor holds its
// pages). The file stands for all of them, so saving one page never copies it. False with the
// message in `error` when the file cannot be read, and with no message when the user cancelled
// the reading.
bool ReadDocumentPages(view::AppState& state, const std::string& path,
                       std::vector<view::HeldPage>* pages, std::string* error) {
  // Read on a worker behind a progress window when there is a window: a long PDF never
  // freezes it, and 取消 leaves everything as it was, without a message.
  DocumentRead read;
  const auto readPages = [&read, &path](const view::CanvasHost::Progress& progress) {
    read = ReadColourPages(path, progress);
  };
  const QString label =
      QString::fromUtf8("正在读取 %1").arg(QString::fromStdString(fs::path(path).filename()));
  if (state.Host) {
    state.Host->RunWithProgress(label, readPages);
  } else {
    readPages([](int, int) { return true; });
  }
  if (read.cancelled) return false;
  if (!read.Ok()) {
    *error = read.error;
    return false;
  }
  for (DocumentPage& readPage : read.pages) {
    pages->push_back(PageInHistory(state, std::move(readPage), path));
    pages->back().history->MarkSaved();
  }
  return true;
}

// An image file as a page that is read whole only when shown; its header must at least be one
// the decoder takes.
bool ImagePage(view::AppState& state, const std::string& path, view::HeldPage* page) {
  const ImageHeader header = ReadImageHeader(path);
  if (header.format == ImageFormat::Unknown || !header.readable || !PageFileReadable(path)) {
    return false;
  }
  page->id = state.Pages.NewId();
  page->sourcePath = path;
  page->filePath = path;
  page->loadedFilePath = path;
  ReadPageFileResolution(path, &page->resolutionX, &page->resolutionY);
  return true;
}

// Inserts `added` before page `at`; the first page is shown when the document was empty.
void InsertHeldPagesShown(view::AppState& state, int at, std::vector<view::HeldPage> added) {
  view::Document& document = state.Pages;
  const bool wasEmpty = document.Count() == 0;
  HoldShownPage(state);
  view::InsertHeldPages(document, at, std::move(added));
  if (wasEmpty) {
    const cv::Mat pixels = HeldPagePixels(document.pages[0]);
    if (!pixels.empty()) PublishHeldPage(state, document.pages[0], pixels);
  }
}

}  // namespace

bool OpenDocumentFile(view::AppState& state, const std::string& path) {
  std::vector<view::HeldPage> pages;
  std::string error;
  if (!ReadDocumentPages(state, path, &pages, &error)) {
    if (!error.empty()) platform::ShowMessage(error, "消息", platform::MessageIcon::None, false);
    return false;
  }
  state.Pages.pages = std::move(pages);
  state.Pages.shown = 0;
  view::HeldPage& first = state.Pages.pages[0];
  PublishHeldPage(state, first, first.history->CurrentStep());
  return true;
}

void StartOneDocument(view::AppState& state) {
  view::Document& document = state.Pages;
  document.pages.clear();
  document.shown = 0;
  view::HeldPage page;
  page.id = document.NewId();
  page.sourcePath = state.CurrentFilePath;  // read again from there once left untouched
  document.pages.push_back(std::move(page));
  HoldShownPage(state);
}

bool ShowPage(view::AppState& state, int index) {
  view::Document& document = state.Pages;
  if (index < 0 || index >= document.Count()) return false;
  if (index == document.shown) return true;
  if (!state.WorkerDone()) return false;
  view::HeldPage& next = document.pages[index];
  const cv::Mat pixels = HeldPagePixels(next);
  if (pixels.empty()) {
    platform::ShowMessage("载入图像失败：" + next.sourcePath, "消息", platform::MessageIcon::None,
                          false);
    return false;
  }
  HoldShownPage(state);
  ForgetUntouchedPage(document.pages[document.shown]);
  document.shown = index;
  PublishHeldPage(state, next, pixels);
  return true;
}

int InsertPageFiles(view::AppState& state, int at, const std::vector<std::string>& paths) {
  view::Document& document = state.Pages;
  if (at < 0 || at > document.Count()) return 0;
  std::vector<view::HeldPage> added;
  std::string refused;
  for (const std::string& path : paths) {
    std::string error;
    if (IsDocumentFile(path)) {
      if (!ReadDocumentPages(state, path, &added, &error)) {
        if (error.empty()) return 0;  // cancelled: nothing is added
        refused += "\n" + error;
      }
      continue;
    }
    view::HeldPage page;
    if (ImagePage(state, path, &page)) {
      added.push_back(std::move(page));
    } else {
      refused += "\n" + path;
    }
  }
  if (!refused.empty()) {
    platform::ShowMessage("载入图像失败：" + refused, "消息", platform::MessageIcon::None, false);
  }
  const int count = static_cast<int>(added.size());
  if (count > 0) InsertHeldPagesShown(state, at, std::move(added));
  return count;
}

int AppendReadPages(view::AppState& state, std::vector<DocumentPage> pages) {
  std::vector<view::HeldPage> added;
  for (DocumentPage& page : pages) {
    if (page.image.empty()) continue;
    if (page.image.channels() == 1) cv::cvtColor(page.image, page.image, cv::COLOR_GRAY2BGR);
    added.push_back(PageInHistory(state, std::move(page), ""));
  }
  const int count = static_cast<int>(added.size());
  if (count > 0) InsertHeldPagesShown(state, state.Pages.Count(), std::move(added));
  return count;
}

bool DeletePage(view::AppState& state, int index) {
  view::Document& document = state.Pages;
  if (document.Count() < 2 || index < 0 || index >= document.Count()) return false;
  if (!state.WorkerDone()) return false;
  if (index != document.shown) return view::RemoveHeldPage(document, index);
  // The shown page goes: its neighbour is shown first, then the page is removed.
  const int neighbour = index + 1 < document.Count() ? index + 1 : index - 1;
  if (!ShowPage(state, neighbour)) return false;
  return view::RemoveHeldPage(document, index);
}

bool MovePage(view::AppState& state, int from, int to) {
  return view::MoveHeldPage(state.Pages, from, to);
}

bool HasUnsavedPages(const view::AppState& state) {
  const view::Document& document = state.Pages;
  if (document.Count() == 0) return state.History && !state.History->IsSaved();
  for (int i = 0; i < document.Count(); ++i) {
    const auto& history = i == document.shown ? state.History : document.pages[i].history;
    if (history && !history->IsSaved()) return true;
  }
  return false;
}

void MarkDocumentSaved(view::AppState& state) {
  view::Document& document = state.Pages;
  for (int i = 0; i < document.Count(); ++i) {
    const auto& history = i == document.shown ? state.History : document.pages[i].history;
    if (history) history->MarkSaved();
  }
}

}  // namespace files
