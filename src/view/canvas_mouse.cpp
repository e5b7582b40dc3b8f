#include "view/canvas_mouse.h"

#include "view/adv_tracker.h"
#include "view/page_handle.h"
#include "view/tracker_loupe.h"
#include "view/view.h"

namespace view {

namespace {

constexpr int64_t kClickMs = 150;  // presses shorter than this toggle the tracker's labels

void DeleteTracker(AppState& state) {
  if (state.ActiveTracker) state.ActiveTracker->SetRegionMode(false);
  state.ActiveTracker.reset();
  RefreshView(state, false);
}

// Repaints where the loupe is for the pointer at `pointer`, while it is shown.
void InvalidateLoupe(AppState& state, CanvasPoint pointer) {
  if (!LoupeShown(state)) return;
  const QRect box = LoupeRect(pointer, state.Host->ClientRect()).adjusted(-2, -2, 2, 2);
  state.Host->Invalidate(box, false);
}

}  // namespace

void CanvasMouseDown(AppState& state, CanvasPoint point, int64_t nowMs) {
  if (state.ActiveTracker) {
    if (state.ActiveTracker->HitTest(state.Host, point.x, point.y) >= 0 && state.Host)
      state.Host->SetCapture();
    state.MousePressMs = nowMs;
  }
  if (state.HasPage() && PageHitTest(state, point.x, point.y) >= 0 && state.Host)
    state.Host->SetCapture();
  // The first step of a drag is measured from the press, also where the window reports no
  // moves while the button is up.
  state.MousePrevious = point;
}

void CanvasMouseMove(AppState& state, CanvasPoint point) {
  InvalidateLoupe(state, state.MousePrevious);
  if (state.ActiveTracker) state.ActiveTracker->TrackMouse(state.Host, point, state.MousePrevious);
  if (state.HasPage()) PageTrackMouse(state, point, state.MousePrevious);
  state.MousePrevious = point;
  InvalidateLoupe(state, point);
}

void CanvasMouseUp(AppState& state, CanvasPoint /*point*/, int64_t nowMs) {
  InvalidateLoupe(state, state.MousePrevious);  // the loupe goes with the capture
  if (CAdvTracker* tracker = state.ActiveTracker.get()) {
    // A click shorter than 150 ms toggles the labels; a longer press leaves them shown
    // (or hidden); a press of exactly 150 ms hides them.
    const int64_t elapsed = nowMs - state.MousePressMs;
    const bool shown = tracker->ButtonsShown();
    tracker->SetButtonsShown((!shown && elapsed < kClickMs) || (shown && elapsed > kClickMs));
    InvalidateRect(state.Host, GrownRect(tracker->Rect(), 5), false);
    if (state.PageImage.CornerDragFlag) {
      // The page was resized under the tracker: pull the tracker back onto it.
      InvalidateRect(state.Host, GrownRect(tracker->Rect(), 5), true);
      ViewRect view;
      {
        std::lock_guard<std::mutex> guard(state.PageLock);
        view = state.PageImage.CurrentView;
      }
      tracker->ClampIntoPage(view);
      InvalidateRect(state.Host, GrownRect(tracker->Rect(), 5), true);
    }
  }
  if (state.Host && state.Host->HasCapture()) state.PageImage.CornerDragFlag = 0;
  if (state.Host) state.Host->ReleaseCapture();
}

CAdvTracker& CreateTracker(AppState& state, int x, int y, int width, int height) {
  state.ActiveTracker.reset();
  auto tracker = std::make_unique<CAdvTracker>();
  tracker->SetBox(ViewRect{x, y, x + width, y + height});
  ViewRect view;
  {
    std::lock_guard<std::mutex> guard(state.PageLock);
    view = state.PageImage.CurrentView;
  }
  tracker->ClampIntoPage(view);
  state.ActiveTracker = std::move(tracker);
  return *state.ActiveTracker;
}

void EndTrackerOk(AppState& state) {
  if (!state.ActiveTracker) return;
  if (state.ActiveTracker->RegionMode()) {
    DeleteTracker(state);  // the region's black and white stays as drawn
    return;
  }
  if (state.ApplyTrackerEdit) state.ApplyTrackerEdit(state);
}

void EndTrackerCancel(AppState& state) {
  if (!state.ActiveTracker) return;
  const std::optional<ViewSnapshot> view = state.ActiveTracker->ViewToRestore();
  DeleteTracker(state);
  if (view) RestoreView(state, *view);
}

void CanvasDoubleClick(AppState& state, CanvasPoint point) {
  CAdvTracker* tracker = state.ActiveTracker.get();
  if (!tracker || tracker->RegionMode() || !tracker->InsideQuad(point.x, point.y)) return;
  EndTrackerOk(state);
}

void CanvasEnterKey(AppState& state) {
  if (state.ActiveTracker && !state.ActiveTracker->RegionMode()) EndTrackerOk(state);
}

void CanvasEscapeKey(AppState& state) { EndTrackerCancel(state); }

}  // namespace view
