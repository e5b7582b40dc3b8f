#pragma once
#include <string>
#include <vector>

#include "files/document_page.h"

namespace view {
struct AppState;
}  // namespace view

namespace files {

// The pages of the document in the editor (view/document.h). Every command works on the page
// shown; these functions change which page that is and which pages there are. UI thread only.

// Makes the document the one page just opened (called by the open sequence).
void StartOneDocument(view::AppState& state);

// Whether `path` is a document of pages rather than one picture: a PDF (by content) or a TIFF
// with two directories or more.
bool IsDocumentFile(const std::string& path);

// Opens a PDF or a TIFF of several pages as the document: every page is read first (PDF pages
// at the settings' resolution, in colour), then the document is replaced and its first page
// shown, each page with a history of its own. With a window the reading runs on a worker
// behind a progress window (view::CanvasHost::RunWithProgress). When the file cannot be read
// its message is shown, and when the user cancels the reading nothing is said; either way
// everything stays as it was.
bool OpenDocumentFile(view::AppState& state, const std::string& path);

// Shows page `index`. The page shown until now keeps its history, path and resolution; the
// other comes back as it was left (or is read from its file the first time), fitted and
// redrawn, with its own history. False, with nothing changed, while a worker is on the page,
// for an index out of range, or when the page's file cannot be read any more (a message says
// so). Showing the page already shown does nothing (true).
bool ShowPage(view::AppState& state, int index);

// Inserts the pages of `paths` before page `at` (at == the page count appends): an image file
// is one page, read whole when it is first shown (its header is checked now); a PDF or a TIFF
// of several pages gives every page, read now. Files that cannot be read are named in one
// message and left out; cancelling the reading of a document file adds nothing at all. Returns
// how many pages were added; the page shown stays, or the first added page is shown when the
// document was empty.
int InsertPageFiles(view::AppState& state, int at, const std::vector<std::string>& paths);

// Appends pages already read (a scanner's), each with its resolution and a history of its own
// whose first step is the page in colour, as the editor holds its pages. They come from no
// file: they count as unsaved until saved or sent. The first is shown when the document was
// empty. Returns how many were added.
int AppendReadPages(view::AppState& state, std::vector<DocumentPage> pages);

// Removes page `index` (the caller has asked). The last page cannot be removed: a document
// keeps at least one page. The page after it (or the new last one) is shown when it was the
// page shown.
bool DeletePage(view::AppState& state, int index);

// Moves page `from` to index `to`; the page shown stays shown.
bool MovePage(view::AppState& state, int from, int to);

// Whether any page has changes that were not saved or sent.
bool HasUnsavedPages(const view::AppState& state);

// Marks every page as saved (after the whole document was sent or saved).
void MarkDocumentSaved(view::AppState& state);

}  // namespace files
