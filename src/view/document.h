#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace editing {
class EditHistory;
}  // namespace editing

namespace view {

// A page of the document while another page is shown. The page shown lives in AppState
// (PageImage, History, CurrentFilePath, ...) so that every command works on it as on a
// document of one page; its entry here is brought up to date whenever another page is shown.
struct HeldPage {
  std::string filePath;            // what CurrentFilePath is while the page is shown
  std::string loadedFilePath;      // the file the pixels were last loaded from, and their
  uint64_t loadedFingerprint = 0;  // fingerprint (saving as ".tif" may copy that file)
  int resolutionX = 0;             // dpi of the page's source, (0, 0) when it has none
  int resolutionY = 0;
  // The page's edit history, its current step the page as it stands (steps are held compact).
  // Null for an image file's page never shown: it is read from `sourcePath` when it is first
  // shown, so that an untouched photograph costs no more than its file's name. `sourcePath` is
  // empty for a page of a PDF or a multi-page TIFF, which lives in its history only.
  std::shared_ptr<editing::EditHistory> history;
  std::string sourcePath;
  uint64_t id = 0;  // tells pages apart while they move (thumbnails, workers)
};

// The ordered pages of the document and which one is shown. Empty before anything is opened.
struct Document {
  std::vector<HeldPage> pages;
  int shown = 0;
  uint64_t nextId = 1;

  int Count() const { return static_cast<int>(pages.size()); }
  // A fresh id for a page joining the document.
  uint64_t NewId() { return nextId++; }
};

// List operations that keep `shown` on the same page. Indexes out of range do nothing (false).
// Inserts `pages` before `at` (at == Count() appends).
bool InsertHeldPages(Document& document, int at, std::vector<HeldPage> pages);
// Moves the page at `from` so that it ends at index `to`.
bool MoveHeldPage(Document& document, int from, int to);
// Removes the page at `index`; the shown page is the removed one's successor (or the new last
// page) when the shown page itself goes.
bool RemoveHeldPage(Document& document, int index);

}  // namespace view
