#pragma once

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// Command "文档增强" (Ctrl+E): the page's source image made a clean black-and-white page by
// EnhanceDocument (editing/document_enhance.h), on a busy-form worker. As "黑白化": the whole
// page becomes the displayed image and one history step (kept at one bit per pixel); with an
// active tracker of any kind only the rectangle under it is converted and pasted into the page
// shown, without a step. The cut starts half way between paper and ink. Returns 0 without a
// page, else 1 (FaxRendered cleared).
int EnhanceDocumentCommand(view::AppState& state);

// "渐弱" (`step` < 0) / "渐强" (`step` > 0) while the page shown is the one 文档增强 last made:
// moves its cut one step lighter or darker and converts again from the source, the same way
// (whole page or the tracker's rectangle). Returns false, changing nothing, when any other page
// is shown; then the caller gives the steps their usual meaning. UI thread.
bool StepEnhanceCut(view::AppState& state, int step);

}  // namespace editing
