#pragma once
#include <QRect>
#include <QString>
#include <functional>

#include "view/view_types.h"

namespace view {

// What the page and view code needs from the window that shows the canvas. The shell's canvas
// widget implements it; tests use a small recording host. Coordinates are canvas pixels (the
// client area under the menu bar, left of the scroll bar, toolbar and status bar inside it).
// Invalidate, SetStatusText and PostMessage may be called from any thread.
class CanvasHost {
 public:
  virtual ~CanvasHost() = default;
  virtual QRect ClientRect() const = 0;
  virtual void Invalidate(const QRect& area, bool erase) = 0;
  virtual void SetStatusText(const QString& text) = 0;
  // Writes the record to the vertical scroll bar (range and position).
  virtual void SetScrollBar(const ScrollRecord& record) = 0;
  // Posts a custom message (MSG_BUSY, MSG_TRACKER_OK, ...) to the main window.
  virtual void PostMessage(int message) = 0;
  virtual bool HasCapture() const = 0;
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  // The paint device's logical pixels per inch (the status line's millimetres).
  virtual int LogicalDpiX() const = 0;
  virtual int LogicalDpiY() const = 0;

  // Reports `done` steps of `count`; false asks the work to stop.
  using Progress = std::function<bool(int done, int count)>;
  // Runs `work` and returns once it is over. The window runs it on a worker behind a progress
  // window whose 取消 makes Progress answer false; here it runs on the calling thread, never
  // cancelled. UI thread only.
  virtual void RunWithProgress(const QString& label,
                               const std::function<void(const Progress&)>& work) {
    (void)label;
    work([](int, int) { return true; });
  }
};

// Invalidates `r` on `host` when there is one (headless use has none).
inline void InvalidateRect(CanvasHost* host, const ViewRect& r, bool erase) {
  if (host) host->Invalidate(QRect(r.left, r.top, r.Width(), r.Height()), erase);
}

}  // namespace view
