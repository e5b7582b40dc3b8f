#pragma once
#include <QRect>
#include <cstddef>
#include <string>

class QLineEdit;
class QPushButton;
class QWidget;

// Building blocks of the program's fixed-layout dialogs. Controls carry the object name
// "control<id>", so that tests and the dialogs find them by their numbers.
namespace platform {

// Dialog units to pixels: x * 1.5 and y * 1.625, truncated toward zero.
inline QRect DialogRect(int x, int y, int width, int height) {
  return QRect(x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8);
}

// A button at `rect`. Not an automatic default unless asked: Enter in a box of the login,
// settings and send dialogs must not press whichever button had the focus last.
QPushButton* MakeButton(QWidget* parent, int id, const char* text, QRect rect,
                        bool autoDefault = false);

// A one-line box at `rect`; `password` hides what is typed.
QLineEdit* MakeEdit(QWidget* parent, int id, bool password, QRect rect);

// A box's text as a GBK field holds it: at most `maxBytes` bytes in GBK, never half a letter.
std::string FieldText(const QLineEdit* edit, size_t maxBytes);

}  // namespace platform
