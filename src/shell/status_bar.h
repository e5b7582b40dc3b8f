#pragma once

class QLabel;
class QStatusBar;
class QWidget;

namespace shell {

// The one-part status bar: a label that stretches to the bar's full width, so the part always
// reaches the right edge of the canvas.
struct StatusBar {
  QStatusBar* bar = nullptr;
  QLabel* part = nullptr;
};

StatusBar CreateStatusBar(QWidget* parent);

}  // namespace shell
