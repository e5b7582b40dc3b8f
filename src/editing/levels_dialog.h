#pragma once
#include <QDialog>
#include <opencv2/core.hpp>

class QSlider;
class QWidget;

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// Dialog 161 "色阶": two sliders 0..255, low (1026, "低阶值") and high (1027, "高阶值"), opened at
// 0 and 255 whatever LevelLow/LevelHigh hold. Every change stores both levels and, when
// high > low, shows the levels stretch of the source image as a new history step. "确定" (1)
// keeps it; "取消" (2) and Escape put back the picture shown before the dialog opened (the
// levels and the recorded steps stay).
class LevelsDialog : public QDialog {
 public:
  static constexpr int kIdLow = 1026;
  static constexpr int kIdHigh = 1027;
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;

  LevelsDialog(QWidget* owner, view::AppState& state);

  QSlider* LowSlider() const { return low_; }
  QSlider* HighSlider() const { return high_; }

  void reject() override;  // "取消", Escape and the close button

 private:
  void OnSliderChanged();

  view::AppState& state_;
  QSlider* low_;
  QSlider* high_;
  cv::Mat backup_;  // the displayed image when the dialog opened
};

// Command 32875: runs the dialog modally over `owner` when a page is open. Returns 1 for
// "确定", 2 for "取消", 0 when no page is open (no dialog).
int RunLevelsDialog(QWidget* owner, view::AppState& state);

}  // namespace editing
