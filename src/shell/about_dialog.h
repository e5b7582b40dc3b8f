#pragma once
#include <QDialog>

namespace shell {

// The About box (template 103): caption "关于", 230 x 75 dialog units (345 x 122 px), the
// application icon, product lines and an OK button. Enter and Escape end it as well.
class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* owner);
};

// Command 104: the About box, modal over `owner`. Returns the dialog's result.
int RunAboutDialog(QWidget* owner);

// Command 160: asks for an update; when there is none, an unowned box "没有可以更新的程序"
// (caption "更新"). Any other answer shows nothing.
void CheckForUpdate();

}  // namespace shell
