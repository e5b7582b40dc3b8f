#include "shell/canvas_widget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <chrono>

#include "shell/progress_window.h"
#include "view/app_state.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace shell {

namespace {

// The window class's background: the system's button-shadow grey.
const QColor kBackground(160, 160, 160);

// Milliseconds of a monotonic clock, as the trackers' click timing wants them.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CanvasWidget::CanvasWidget(view::AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("canvas"));
  setMouseTracking(true);  // moves without a button go to the trackers too (cursor shapes)
  setAttribute(Qt::WA_OpaquePaintEvent);
  state_.Host = this;
  // Enter applies and Escape cancels the tracker (crop, corner adjustment) wherever the focus
  // is in the window.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* enter = new QShortcut(keys, this);
    enter->setObjectName(QStringLiteral("trackerEnter"));
    connect(enter, &QShortcut::activated, this, [this] { view::CanvasEnterKey(state_); });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("trackerEscape"));
  connect(escape, &QShortcut::activated, this, [this] { view::CanvasEscapeKey(state_); });
}

CanvasWidget::~CanvasWidget() {
  if (state_.Host == this) state_.Host = nullptr;
}

void CanvasWidget::SetFurniture(QToolBar* toolbar, QStatusBar* statusBar, QLabel* statusPart) {
  toolbar_ = toolbar;
  statusBar_ = statusBar;
  statusPart_ = statusPart;
  LayOutFurniture();
}

QString CanvasWidget::StatusText() const { return statusPart_ ? statusPart_->text() : QString(); }

void CanvasWidget::LayOutFurniture() {
  if (toolbar_) {
    toolbar_->setGeometry(0, 0, width(), toolbar_->sizeHint().height());
    toolbar_->show();
  }
  if (statusBar_) {
    const int h = statusBar_->sizeHint().height();
    statusBar_->setGeometry(0, height() - h, width(), h);
    statusBar_->show();
  }
}

void CanvasWidget::resizeEvent(QResizeEvent* event) {
  width_ = width();
  height_ = height();
  LayOutFurniture();
  QWidget::resizeEvent(event);
}

void CanvasWidget::OnUiThread(std::function<void()> work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  // Queued to this widget: dropped by Qt if the widget is gone when it comes due.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

QRect CanvasWidget::ClientRect() const { return QRect(0, 0, width_, height_); }

void CanvasWidget::Invalidate(const QRect& area, bool /*erase*/) {
  // Every paint fills the background first, so erasing needs nothing more.
  OnUiThread([this, area] { update(area); });
}

void CanvasWidget::SetStatusText(const QString& text) {
  OnUiThread([this, text] {
    if (statusPart_) statusPart_->setText(text);
  });
}

void CanvasWidget::RunWithProgress(const QString& label,
                                   const std::function<void(const Progress&)>& work) {
  RunWithProgressWindow(window(), label, work);
}

void CanvasWidget::SetScrollBar(const view::ScrollRecord& record) {
  OnUiThread([this, record] {
    if (!scrollBar_) return;
    // A Windows bar with a page of p reaches position maximum - p + 1; a Qt bar's maximum is
    // that last position and its page step is the thumb's length.
    const int last = std::max(record.minimum, record.maximum - std::max(record.page - 1, 0));
    QSignalBlocker quiet(scrollBar_);
    scrollBar_->setRange(record.minimum, last);
    scrollBar_->setPageStep(std::max(record.page, 1));
    scrollBar_->setValue(record.position);
  });
}

void CanvasWidget::PostMessage(int message) {
  if (target_) QCoreApplication::postEvent(target_, new QEvent(QEvent::Type(message)));
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), kBackground);
  // A fresh device context draws with a black one-pixel pen and a white brush; the rulers
  // count on that.
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  PaintCanvas(painter, state_);
}

namespace {
view::CanvasPoint PointOf(const QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  return view::CanvasPoint{p.x(), p.y()};
}
}  // namespace

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  CanvasMouseDown(state_, PointOf(event), NowMs());
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event) { CanvasMouseMove(state_, PointOf(event)); }

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  CanvasMouseUp(state_, PointOf(event), NowMs());
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  view::CanvasDoubleClick(state_, PointOf(event));
}

void CanvasWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (contextMenu_) contextMenu_->popup(event->globalPos());
}

}  // namespace shell
