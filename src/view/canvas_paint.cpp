// One paint of the canvas, and the status line it writes.
#include <QPaintDevice>
#include <QPainter>

#include "view/adv_tracker.h"
#include "view/page_handle.h"
#include "view/scaled_draw.h"
#include "view/tracker_loupe.h"
#include "view/view.h"

namespace view {

QString FormatStatusLine(const CvImage& page, int dpiX, int dpiY) {
  const ViewRect& v = page.CurrentView;
  const int w = page.Width();
  const int h = page.Height();
  // An open page is never 0 wide and the display reports a density; the guards only keep a
  // half-initialised state from dividing by zero.
  const int percent = w > 0 ? v.Width() * 100 / w : 0;
  auto mm = [](int pixels, int dpi) { return dpi > 0 ? static_cast<int>(pixels * 25.4 / dpi) : 0; };
  return QString::asprintf(
      "显示比：%d%%, 标尺比例:%3.0f%%,视图坐标:%d,%d,%d,%d 像素:%dx%d:%dx%d(原图), "
      "宽高:%dx%d:%dx%dmm(原图) DPI:%dx%d",
      percent, 100.0, v.left, v.top, v.right, v.bottom, v.Width(), v.Height(), w, h,
      mm(v.Width(), dpiX), mm(v.Height(), dpiY), mm(w, dpiX), mm(h, dpiY), dpiX, dpiY);
}

void PaintCanvas(QPainter& painter, AppState& state) {
  const int clientWidth = state.Host                    ? state.Host->ClientRect().width()
                          : painter.device() != nullptr ? painter.device()->width()
                                                        : 0;
  const int scroll = state.ScrollState.position;
  DrawRuler(painter, state, clientWidth, state.IsMaximized, state.ZoomRatio * 100.0, scroll);

  // Copy what the page paint needs under the lock (the Mat header shares the pixels), then
  // paint without it so a worker publishing a new page never waits for the screen.
  cv::Mat picture;
  ViewRect view;
  int origin = 0;
  uint64_t generation = 0;
  QString status;
  {
    std::lock_guard<std::mutex> guard(state.PageLock);
    CvImage& page = state.PageImage;
    if (page.HasImage()) {
      state.PagePlacement.x = state.Ruler.x;
      state.PagePlacement.y = state.Ruler.y;
      ViewRect& current = page.CurrentView;
      if (current.left != state.Ruler.x) {
        const int width = current.Width();
        const int height = current.Height();
        current =
            ViewRect{state.Ruler.x, state.Ruler.y, state.Ruler.x + width, state.Ruler.y + height};
      }
      picture = std::as_const(page).Image();
      view = current;
      origin = page.Origin();
      generation = page.Generation();
      const int dpiX = state.Host ? state.Host->LogicalDpiX() : 96;
      const int dpiY = state.Host ? state.Host->LogicalDpiY() : 96;
      status = FormatStatusLine(page, dpiX, dpiY);
    }
  }
  if (!picture.empty()) {
    // The cache belongs to the page holder and is only touched here, on the UI thread.
    DrawMatScaled(painter, picture, origin, generation, view, state.PagePlacement.height, scroll,
                  state.PageImage.PaintCache());
    DrawPageHandles(painter, view, 1.0);
    // A tracker's own notice (what to do with it) stays in the status line while it lasts.
    if (state.ActiveTracker && !state.ActiveTracker->Notice().isEmpty()) {
      status = state.ActiveTracker->Notice();
    }
    if (state.Host) state.Host->SetStatusText(status);
  }

  if (state.ActiveTracker) {
    state.ActiveTracker->Draw(painter, 1.0);
    state.ActiveTracker->DrawHandles(painter, 1.0);
    if (LoupeShown(state)) DrawLoupe(painter, state, picture, origin, view, scroll);
  }
}

}  // namespace view
