#pragma once
#include <string>

#include "files/document_output.h"

class QWidget;

namespace view {
struct AppState;
}  // namespace view

namespace files {

// 保存文档…: every page of the document into one multi-page TIFF or PDF.

// Writes the pages of `snapshot` at `path` (by its extension) and, when that worked, marks
// every page saved. Any thread. False with the reason in `error`.
bool SaveDocumentSnapshot(const DocumentSnapshot& snapshot, const std::string& path,
                          std::string* error);

// The same for the document as it stands now, on the calling thread; a failure is reported
// (caption "提示").
bool SaveDocumentAs(view::AppState& state, const std::string& path);

// Asks for the name, then saves on a worker with the busy indicator; a failure is reported.
void SaveDocumentCommand(QWidget* owner, view::AppState& state);

}  // namespace files
