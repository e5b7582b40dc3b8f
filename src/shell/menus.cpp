/*
 * Builds the main menu bar and the canvas menu from tables of command numbers, texts and keys.
 * AddItems turns each row into a separator or an action that calls the dispatch function with the
 * row's number, so nothing here knows what a command does. The main menu also gathers its actions
 * in a map by number for the caller, while the canvas menu passes no map.
 */
#include "shell/menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "resources/command_ids.h"

namespace shell {

namespace {

// Zero is taken by the separator, so no command shown in a menu may have that number. A row that
// leaves out its keys gets nullptr from the default.
struct Item {
  int command;  // 0: separator
  const char* text;
  // The keys that give the command, in QKeySequence's portable form separated by "; " (the
  // first is shown in the menu); nullptr for none.
  const char* keys = nullptr;
};

const Item kFileItems[] = {
    {cmd::Open, "打开", "Ctrl+O"},
    {cmd::AddPages, "添加页面…"},
    {cmd::Scan, "扫描…"},
    {cmd::Save, "保存", "Ctrl+S"},
    {cmd::SaveDocument, "保存文档…"},
    {0, ""},
    {cmd::PreviewFax, "发送预览"},
    {cmd::SendFax, "发送"},
    {cmd::SendLog, "发送记录…"},
    {cmd::Print, "打印", "Ctrl+P"},
    {0, ""},
    {cmd::Exit, "退出", "Ctrl+Q"},
};
// Zooming in and redo have two keys each, and either one gives the command. Plus shares its key
// with the equals sign on many keyboards, so Ctrl+= zooms in without Shift.
const Item kEditItems[] = {
    {cmd::DetectOutline, "轮廓识别"},
    {cmd::DetectAdjust, "识别并调整", "Ctrl+D"},
    {cmd::BlackWhite, "黑白化"},
    {cmd::RegionBlackWhite, "区域黑白化"},
    {cmd::EnhanceDocument, "文档增强", "Ctrl+E"},
    {cmd::Levels, "色阶"},
    {0, ""},
    {cmd::Crop, "裁剪"},
    {cmd::SealOverlay, "叠加"},
    {0, ""},
    {cmd::ZoomIn, "放大", "Ctrl+=; Ctrl++"},
    {cmd::ZoomOut, "缩小", "Ctrl+-"},
    {0, ""},
    {cmd::Undo, "撤销", "Ctrl+Z"},
    {cmd::Redo, "重做", "Ctrl+Y; Ctrl+Shift+Z"},
};
const Item kToolItems[] = {
    {cmd::Login, "登录"},
    {cmd::Logout, "注销"},
    {cmd::StartListener, "启动"},
    {cmd::StopListener, "停用"},
    {0, ""},
    {cmd::Contacts, "通讯录…"},
};
const Item kHelpItems[] = {
    {cmd::CheckUpdate, "检查更新"},
    {cmd::About, "关于 ..."},
};

// The row count is deduced from the array, so a table can grow without a second number to keep in
// step. Items go behind what the menu already holds.
template <size_t N>
void AddItems(QMenu* menu, const Item (&items)[N], const DispatchFunction& dispatch,
              std::map<int, QAction*>* actions) {
  for (const Item& item : items) {
    if (item.command == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(item.text));
    action->setData(item.command);
    // On the menu's own action: the menu shows the key, and a grayed item's key does nothing.
    if (item.keys) {
      action->setShortcuts(QKeySequence::listFromString(QString::fromUtf8(item.keys)));
    }
    // Copied out of the row because the canvas menu's tables are locals, gone by the time an item
    // is chosen. The lambda holds its own copy of the dispatch function for the same reason.
    const int command = item.command;
    QObject::connect(action, &QAction::triggered, menu, [dispatch, command] { dispatch(command); });
    if (actions) (*actions)[command] = action;
  }
}

}  // namespace

MainMenu BuildMainMenu(QMenuBar* bar, const DispatchFunction& dispatch) {
  MainMenu menu;
  menu.bar = bar;
  AddItems(bar->addMenu(QStringLiteral("文件")), kFileItems, dispatch, &menu.actions);
  AddItems(bar->addMenu(QStringLiteral("编辑")), kEditItems, dispatch, &menu.actions);
  AddItems(bar->addMenu(QStringLiteral("工具")), kToolItems, dispatch, &menu.actions);
  // The second bar is a child of the first and goes with it; the returned struct only holds plain
  // pointers.
  menu.helpBar = new QMenuBar(bar);
  menu.helpBar->setObjectName(QStringLiteral("helpMenuBar"));
  AddItems(menu.helpBar->addMenu(QStringLiteral("帮助")), kHelpItems, dispatch, &menu.actions);
  bar->setCornerWidget(menu.helpBar, Qt::TopRightCorner);
  return menu;
}

// The menu belongs to `parent`. It is filled in three steps because the rotation submenu sits
// between two runs of plain items, and the order of the calls is the order on screen.
QMenu* BuildCanvasMenu(QWidget* parent, const DispatchFunction& dispatch) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("canvasMenu"));
  // No keys here: the commands shared with the edit menu have theirs there.
  const Item apply[] = {{cmd::ApplyTracker, " 确定"}, {cmd::DetectAdjust, "识别并调整"}};
  AddItems(menu, apply, dispatch, nullptr);
  const Item rotate[] = {{cmd::RotateClockwise, "顺时针90度"},
                         {cmd::RotateCounterClockwise, "逆时针90度"}};
  AddItems(menu->addMenu(QStringLiteral("旋转")), rotate, dispatch, nullptr);
  const Item tone[] = {{cmd::EnhanceDocument, "文档增强"},
                       {cmd::ThresholdDown, "阙值减"},
                       {cmd::ThresholdUp, "阙值增"},
                       {cmd::Whiten, "变白"},
                       {cmd::Blacken, "变黑"}};
  AddItems(menu, tone, dispatch, nullptr);
  return menu;
}

}  // namespace shell
