#pragma once
#include "view/app_state.h"
#include "view/view_types.h"

class QPainter;

namespace view {

// The page's own corner handles: the bottom-right one resizes the page's view by dragging,
// keeping the fitted aspect ratio. State lives in PageImage (CornerHitCode, CornerDragFlag).

// 2 within 3 px of the bottom-right corner (starts a drag), 4 inside the page, -1 elsewhere.
int PageHitTest(AppState& state, int x, int y);
// Drags the corner while the host holds the capture and the corner was grabbed.
void PageTrackMouse(AppState& state, CanvasPoint p, CanvasPoint q);
// New view: bottom at y, width from the base view's aspect ratio (left and top stay).
void PageDragCorner(AppState& state, int x, int y);
// Stores r (normalised) as the current view and asks the host to repaint old and new.
void SetViewRect(AppState& state, const ViewRect& r);
// Inverts a 7 x 7 square centred on each corner of `view`.
void DrawPageHandles(QPainter& painter, const ViewRect& view, double scale);

}  // namespace view
