#pragma once
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <array>

namespace view {
struct AppState;
}  // namespace view

namespace shell {

// The busy indicator (template 153): a frameless modal square the size of one frame, centred
// over its owner, that shows the eight frames in turn every 250 ms while a worker runs. Each
// tick, after drawing, it looks at WorkerDone(): when no busy worker is left it starts the
// frames over and closes. Enter and Escape close it too (the worker runs on).
class BusyDialog : public QDialog {
 public:
  static constexpr int kFrameSize = 42;
  static constexpr int kTickMs = 250;

  BusyDialog(QWidget* owner, view::AppState& state);

  // The frame the next tick draws (0..7) and the frame last drawn (-1 before the first tick).
  int NextFrame() const { return nextFrame_; }
  int ShownFrame() const { return shownFrame_; }
  // One timer tick (public so tests can step it without waiting).
  void Tick();
  // Stops the frames as the dialog ends, whichever way it ends.
  void done(int result) override;

  // Bitmaps 145 to 152, loaded once per process.
  static const std::array<QPixmap, 8>& Frames();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  view::AppState& state_;
  QTimer timer_;
  int nextFrame_ = 0;
  int shownFrame_ = -1;
};

// Where the indicator goes over `owner`: left = owner left + (owner width / 2 - width / 2),
// top likewise, with integer division.
QPoint BusyDialogPosition(const QRect& ownerFrame, QSize size);

// MSG_BUSY: runs the indicator modally over `owner` until it closes.
void RunBusyDialog(QWidget* owner, view::AppState& state);

}  // namespace shell
