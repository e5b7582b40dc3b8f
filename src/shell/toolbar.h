#pragma once
#include <QPixmap>
#include <QString>
#include <vector>

#include "shell/menus.h"

class QToolBar;
class QWidget;

namespace shell {

// One toolbar entry: a picture of the strip, its command and its tooltip. Command 0 is a
// separator.
struct ToolbarButton {
  int image;
  int command;
  const char* text;
};

// The 16 entries in toolbar order (13 buttons, 3 separators).
const std::vector<ToolbarButton>& ToolbarButtons();

// Size of one picture in the strip and of the whole strip "toolbar.bmp".
constexpr int kToolbarImageWidth = 27;
constexpr int kToolbarImageHeight = 23;
constexpr int kToolbarImageCount = 13;

// Where "toolbar.bmp" is looked for: the current directory, the program folder, the
// executable's folder, then <executable's folder>/../share/varnel. Empty when none has it.
QString FindToolbarStrip();

// The strip as loaded and brought to 351 x 23, or a null pixmap when the file is missing or
// unreadable.
QPixmap LoadToolbarStrip();

// A flat, fixed toolbar with the buttons of the table; texts show only as tooltips. Buttons
// carry their command as QAction::data() and report it to `dispatch`. Without the strip the
// buttons work without pictures; nothing is reported.
QToolBar* CreateToolbar(QWidget* parent, const DispatchFunction& dispatch);

}  // namespace shell
