#pragma once
#include <cstdint>

#include "view/app_state.h"
#include "view/view_types.h"

namespace view {

class CAdvTracker;

// The window's left-button handling on the canvas, shared by the tracker and the page corner
// handle. The shell forwards its mouse events here with canvas points and a millisecond clock.
void CanvasMouseDown(AppState& state, CanvasPoint point, int64_t nowMs);
void CanvasMouseMove(AppState& state, CanvasPoint point);
void CanvasMouseUp(AppState& state, CanvasPoint point, int64_t nowMs);

// Replaces the active tracker by a new one at (x, y, x + width, y + height), shifted onto the
// page's current view rectangle. Returns it (also state.ActiveTracker).
CAdvTracker& CreateTracker(AppState& state, int x, int y, int width, int height);

// MSG_TRACKER_OK: a region selection just ends; otherwise state.ApplyTrackerEdit runs (crop
// or seal), which ends the tracker itself.
void EndTrackerOk(AppState& state);
// MSG_TRACKER_CANCEL: the tracker goes; nothing drawn into the page is undone. A tracker that
// changed the view for itself (the corner adjustment) puts the view back.
void EndTrackerCancel(AppState& state);

// Keys and double clicks on the canvas for a quadrilateral tracker (crop, seal, corner
// adjustment): Enter, or a double click inside the frame, applies it as its OK label does;
// Escape cancels any tracker as its Cancel label does. Nothing without a tracker.
void CanvasDoubleClick(AppState& state, CanvasPoint point);
void CanvasEnterKey(AppState& state);
void CanvasEscapeKey(AppState& state);

}  // namespace view
