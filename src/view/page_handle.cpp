/*
 * Resizes the page's view rectangle when its bottom-right corner is dragged. PageHitTest leaves
 * its result in CornerHitCode, and PageTrackMouse acts on it during later moves, so the hit test
 * has to come first. PageDragCorner then works out the new rectangle and SetViewRect stores it.
 * Rectangles are copied under PageLock, and the lock is released before the host is asked to
 * repaint.
 */
#include "view/page_handle.h"

#include <QPainter>
#include <cstdlib>

#include "view/adv_tracker.h"

namespace view {

namespace {

constexpr int kGrabDistance = 3;

ViewRect CurrentView(AppState& state) {
  std::lock_guard<std::mutex> guard(state.PageLock);
  return state.PageImage.CurrentView;
}

}  // namespace

int PageHitTest(AppState& state, int x, int y) {
  const ViewRect view = NormalisedRect(CurrentView(state));
  CvImage& page = state.PageImage;
  // Tested before the inside of the page, which the handle overlaps: with the corner at (200,
  // 300), (198, 299) gives 2 and (196, 299) gives 4.
  if (std::abs(x - view.right) <= kGrabDistance && std::abs(y - view.bottom) <= kGrabDistance) {
    page.CornerHitCode = 2;
    page.CornerDragFlag = 1;
    return 2;
  }
  if (x >= view.left && x <= view.right && y >= view.top && y <= view.bottom) {
    page.CornerHitCode = 4;
    return 4;
  }
  page.CornerHitCode = -1;
  return -1;
}

void PageTrackMouse(AppState& state, CanvasPoint p, CanvasPoint /*q*/) {
  if (!state.Host || !state.Host->HasCapture()) return;
  if (state.PageImage.CornerHitCode == 2) PageDragCorner(state, p.x, p.y);
}

void PageDragCorner(AppState& state, int x, int y) {
  ViewRect current, base;
  {
    std::lock_guard<std::mutex> guard(state.PageLock);
    current = state.PageImage.CurrentView;
    base = state.PageImage.BaseView;
  }
  // A point on or beyond the view's left or top edge changes nothing.
  if (!(current.left < x && current.top < y)) return;
  if (base.Width() == 0 || base.Height() == 0) return;  // never fitted: no aspect ratio
  // Keep the fitted aspect ratio; the cursor's height decides the size.
  const double ratio = static_cast<double>(base.Height()) / base.Width();
  // A base view of 600 x 900 with its top at 55 has ratio 1.5, so y = 355 gives a width of 200.
  const int right = base.left + static_cast<int>((y - base.top) / ratio);
  SetViewRect(state, ViewRect{current.left, current.top, right, y});
}

void SetViewRect(AppState& state, const ViewRect& r) {
  ViewRect old, stored;
  {
    std::lock_guard<std::mutex> guard(state.PageLock);
    old = state.PageImage.CurrentView;
    stored = state.PageImage.CurrentView = NormalisedRect(r);
  }
  // The old area is erased because a smaller new rectangle leaves part of it uncovered. The
  // margins take in the handles, which reach 3 pixels beyond the corners.
  InvalidateRect(state.Host, GrownRect(old, 5), true);
  InvalidateRect(state.Host, GrownRect(stored, 4), false);
}

void DrawPageHandles(QPainter& painter, const ViewRect& view, double scale) {
  const ViewRect v = NormalisedRect(view);
  const CanvasPoint corners[4] = {
      {v.left, v.top}, {v.right, v.top}, {v.right, v.bottom}, {v.left, v.bottom}};
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Difference);
  for (const CanvasPoint& c : corners)
    painter.fillRect(
        QRect(static_cast<int>(c.x * scale) - 3, static_cast<int>(c.y * scale) - 3, 7, 7),
        Qt::white);
  painter.restore();
}

}  // namespace view
