#pragma once
#include <functional>
#include <map>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace shell {

// Builds the main menu (menu 109) and the canvas menu (menu 143). Every item carries its
// command number as QAction::data() and reports it to `dispatch` when chosen.
using DispatchFunction = std::function<void(int command)>;

struct MainMenu {
  QMenuBar* bar = nullptr;          // 文件, 编辑, 工具
  QMenuBar* helpBar = nullptr;      // 帮助, kept in the top-right corner of `bar`
  std::map<int, QAction*> actions;  // by command number
};

// Fills `bar` with the menus and puts "帮助" at its right end (a second bar as corner widget,
// since a menu bar has no spacer).
MainMenu BuildMainMenu(QMenuBar* bar, const DispatchFunction& dispatch);

// The canvas menu: " 确定", "旋转" (顺时针90度, 逆时针90度), 阙值减, 阙值增, 变白, 变黑.
QMenu* BuildCanvasMenu(QWidget* parent, const DispatchFunction& dispatch);

}  // namespace shell
