#pragma once
#include <QWidget>
#include <atomic>
#include <functional>

#include "view/canvas_host.h"

class QLabel;
class QMenu;
class QScrollBar;
class QStatusBar;
class QToolBar;

namespace view {
struct AppState;
}  // namespace view

namespace shell {

// The canvas: the window's client area (under the menu bar, left of the vertical scroll bar).
// The toolbar and the status bar are its children along its top and bottom edges, so canvas
// coordinates are the ones the view code is written in (rulers from y 35, page origin at y 55).
// It paints the view, feeds the left mouse button to the trackers, offers the canvas menu on a
// right click and serves the view code as its CanvasHost.
class CanvasWidget : public QWidget, public view::CanvasHost {
 public:
  CanvasWidget(view::AppState& state, QWidget* parent);
  ~CanvasWidget() override;

  // Children laid out by the canvas: toolbar across the top, status bar across the bottom.
  void SetFurniture(QToolBar* toolbar, QStatusBar* statusBar, QLabel* statusPart);
  void SetScrollBarWidget(QScrollBar* bar) { scrollBar_ = bar; }
  // Where PostMessage delivers (the main window).
  void SetMessageTarget(QObject* target) { target_ = target; }
  void SetContextMenu(QMenu* menu) { contextMenu_ = menu; }
  QMenu* ContextMenu() const { return contextMenu_; }
  QString StatusText() const;

  // CanvasHost. Invalidate, SetStatusText, SetScrollBar and PostMessage may be called from any
  // thread: off the UI thread they are queued to it.
  QRect ClientRect() const override;
  void Invalidate(const QRect& area, bool erase) override;
  void SetStatusText(const QString& text) override;
  void SetScrollBar(const view::ScrollRecord& record) override;
  void PostMessage(int message) override;
  bool HasCapture() const override { return capture_; }
  void SetCapture() override { capture_ = true; }
  void ReleaseCapture() override { capture_ = false; }
  int LogicalDpiX() const override { return logicalDpiX(); }
  int LogicalDpiY() const override { return logicalDpiY(); }
  // On a worker behind a progress window over the main window (shell/progress_window.h).
  void RunWithProgress(const QString& label,
                       const std::function<void(const Progress&)>& work) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Runs `work` on the UI thread: now when called there, else queued.
  void OnUiThread(std::function<void()> work);
  void LayOutFurniture();

  view::AppState& state_;
  QObject* target_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* statusPart_ = nullptr;
  QScrollBar* scrollBar_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  bool capture_ = false;
  // The size as last laid out, readable from workers.
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
};

}  // namespace shell
