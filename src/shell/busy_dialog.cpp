#include "shell/busy_dialog.h"

#include <QKeyEvent>
#include <QPainter>

#include "view/app_state.h"

namespace shell {

BusyDialog::BusyDialog(QWidget* owner, view::AppState& state)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), state_(state) {
  setObjectName(QStringLiteral("busyDialog"));
  setModal(true);
  setFixedSize(kFrameSize, kFrameSize);
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &BusyDialog::Tick);
}

const std::array<QPixmap, 8>& BusyDialog::Frames() {
  static const std::array<QPixmap, 8> frames = [] {
    std::array<QPixmap, 8> loaded;
    for (int i = 0; i < 8; ++i) {
      loaded[i] = QPixmap(QStringLiteral(":/artwork/busy_%1.bmp").arg(145 + i));
    }
    return loaded;
  }();
  return frames;
}

QPoint BusyDialogPosition(const QRect& ownerFrame, QSize size) {
  return QPoint(ownerFrame.left() + (ownerFrame.width() / 2 - size.width() / 2),
                ownerFrame.top() + (ownerFrame.height() / 2 - size.height() / 2));
}

void BusyDialog::showEvent(QShowEvent* event) {
  if (QWidget* owner = parentWidget()) {
    move(BusyDialogPosition(owner->window()->frameGeometry(), size()));
  }
  timer_.start();
  QDialog::showEvent(event);
}

void BusyDialog::keyPressEvent(QKeyEvent* event) {
  // The dialog has no buttons; Enter gives OK and Escape Cancel, as a dialog's keyboard does.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      done(1);
      return;
    case Qt::Key_Escape:
      done(2);
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void BusyDialog::Tick() {
  shownFrame_ = nextFrame_;
  repaint();
  nextFrame_ = (nextFrame_ + 1) % 8;
  // The workers the indicator stands for are counted, so one closed early with Escape leaves
  // nothing set for the next indicator, which stays until its own worker is done.
  if (state_.WorkerDone()) {
    nextFrame_ = 0;
    done(0);
  }
}

void BusyDialog::done(int result) {
  timer_.stop();
  QDialog::done(result);
}

void BusyDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (shownFrame_ < 0) {
    painter.fillRect(rect(), palette().window());
    return;
  }
  painter.drawPixmap(0, 0, Frames()[shownFrame_]);
}

void RunBusyDialog(QWidget* owner, view::AppState& state) {
  BusyDialog dialog(owner, state);
  dialog.exec();
}

}  // namespace shell
