// The main window as the user meets it: title, size, menus, toolbar, status bar, dispatch.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include "resources/command_ids.h"
#include "shell/canvas_widget.h"
#include "shell/shell_fixture.h"

namespace {

// One row per menu entry: the menu title, then the items; 0 is a separator.
struct Entry {
  // Read from the action's data(). QVariant::toInt gives 0 when an action carries no number, so an
  // item without a command differs from a separator only by its text.
  int command;
  std::string text;
};

// Reads one level only: an entry that opens a submenu becomes a single row with its own text and
// number, and the submenu needs a call of its own. The menu must not be null.
std::vector<Entry> EntriesOf(QMenu* menu) {
  std::vector<Entry> entries;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      entries.push_back({0, ""});
    } else {
      entries.push_back({action->data().toInt(), action->text().toStdString()});
    }
  }
  return entries;
}

// The sizes are compared first because the loop indexes both lists by the positions of the
// expected one. A failed ASSERT leaves only this helper; the calling test goes on with its next
// menu. The menu title and row number in each message tell which of several calls failed.
void ExpectEntries(QMenu* menu, const std::vector<Entry>& expected) {
  std::vector<Entry> actual = EntriesOf(menu);
  ASSERT_EQ(actual.size(), expected.size()) << menu->title().toStdString();
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].command, expected[i].command) << menu->title().toStdString() << " #" << i;
    EXPECT_EQ(actual[i].text, expected[i].text) << menu->title().toStdString() << " #" << i;
  }
}

// Gives nullptr for an index past the end and for a top entry without a menu. EntriesOf doesn't
// check for null, so callers make sure the entry exists, as the ASSERTs on the number of top
// entries do.
QMenu* MenuOf(QMenuBar* bar, int index) {
  QList<QAction*> top = bar->actions();
  return index < top.size() ? top[index]->menu() : nullptr;
}

}  // namespace

TEST_F(ShellTest, WindowHasTitleSizeAndScrollBarRightOfTheCanvas) {
  shell::MainWindow& w = Window();
  // Shown first, since the layout gives the children their final places only then.
  w.show();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Varnel图像编辑器"));
  EXPECT_EQ(w.size(), QSize(865, 868));
  ASSERT_NE(w.VerticalScrollBar(), nullptr);
  EXPECT_EQ(w.VerticalScrollBar()->orientation(), Qt::Vertical);
  const QRect canvas = w.Canvas()->geometry();
  const QRect bar = w.VerticalScrollBar()->geometry();
  // QRect::right() is left + width - 1, so the + 1 means that the two touch without gap or
  // overlap: a canvas from 0 with width 800 has right() 799, and the bar must start at 800.
  EXPECT_EQ(bar.left(), canvas.right() + 1);
  EXPECT_EQ(bar.height(), canvas.height());
}

TEST_F(ShellTest, MainMenuHasEveryItemInOrderWithItsCommand) {
  QMenuBar* bar = Window().menuBar();
  // An ASSERT, as the lines below index all three entries. The help menu isn't among them: it
  // lives in a second menu bar.
  ASSERT_EQ(bar->actions().size(), 3);
  EXPECT_EQ(bar->actions()[0]->text(), QString::fromUtf8("文件"));
  EXPECT_EQ(bar->actions()[1]->text(), QString::fromUtf8("编辑"));
  EXPECT_EQ(bar->actions()[2]->text(), QString::fromUtf8("工具"));
  ExpectEntries(MenuOf(bar, 0), {{32830, "打开"},
                                 {32901, "添加页面…"},
                                 {32920, "扫描…"},
                                 {32840, "保存"},
                                 {32902, "保存文档…"},
                                 {0, ""},
                                 {32831, "发送预览"},
                                 {32832, "发送"},
                                 {32900, "发送记录…"},
                                 {32869, "打印"},
                                 {0, ""},
                                 {32833, "退出"}});
  ExpectEntries(MenuOf(bar, 1), {{32834, "轮廓识别"},
                                 {32910, "识别并调整"},
                                 {32848, "黑白化"},
                                 {32877, "区域黑白化"},
                                 {32911, "文档增强"},
                                 {32875, "色阶"},
                                 {0, ""},
                                 {32838, "裁剪"},
                                 {32835, "叠加"},
                                 {0, ""},
                                 {32836, "放大"},
                                 {32837, "缩小"},
                                 {0, ""},
                                 {32851, "撤销"},
                                 {32852, "重做"}});
  ExpectEntries(MenuOf(bar, 2), {{32773, "登录"},
                                 {32774, "注销"},
                                 {32771, "启动"},
                                 {32772, "停用"},
                                 {0, ""},
                                 {32930, "通讯录…"}});
}

// Help is a separate QMenuBar set as the corner widget of the main one, so its entry has to be
// looked up through HelpMenuBar() and not by an index into the main bar.
TEST_F(ShellTest, HelpMenuSitsAtTheRightEndOfTheMenuBar) {
  shell::MainWindow& w = Window();
  w.show();
  QMenuBar* help = w.HelpMenuBar();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(w.menuBar()->cornerWidget(Qt::TopRightCorner), help);
  ASSERT_EQ(help->actions().size(), 1);
  EXPECT_EQ(help->actions()[0]->text(), QString::fromUtf8("帮助"));
  ExpectEntries(MenuOf(help, 0), {{160, "检查更新"}, {104, "关于 ..."}});
  // The corner widget's geometry is relative to the main menu bar, so its left edge can be
  // compared with half of that bar's width.
  EXPECT_GT(help->geometry().left(), w.menuBar()->width() / 2);
}

TEST_F(ShellTest, CanvasMenuOffersTheTrackerAndToneCommands) {
  QMenu* menu = Window().CanvasMenu();
  ASSERT_NE(menu, nullptr);
  // Checked by hand and not with ExpectEntries alone, because the third of the eight items opens a
  // submenu and is judged by its text and its own two entries.
  QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 8);
  EXPECT_EQ(items[0]->text(), QString::fromUtf8(" 确定"));
  EXPECT_EQ(items[0]->data().toInt(), 32855);
  EXPECT_EQ(items[1]->text(), QString::fromUtf8("识别并调整"));
  EXPECT_EQ(items[1]->data().toInt(), 32910);
  ASSERT_NE(items[2]->menu(), nullptr);
  EXPECT_EQ(items[2]->text(), QString::fromUtf8("旋转"));
  ExpectEntries(items[2]->menu(), {{32859, "顺时针90度"}, {32860, "逆时针90度"}});
  const Entry rest[] = {
      {32911, "文档增强"}, {32863, "阙值减"}, {32866, "阙值增"}, {32873, "变白"}, {32871, "变黑"}};
  // Items 0 to 2 are done, so the rest starts at 3: rest[0] pairs with items[3] and rest[4] with
  // items[7], the last of the eight.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(items[3 + i]->text(), QString::fromUtf8(rest[i].text));
    EXPECT_EQ(items[3 + i]->data().toInt(), rest[i].command);
  }
}

TEST_F(ShellTest, EveryMenuToolbarAndCanvasItemReachesTheCommandTable) {
  shell::MainWindow& w = Window();
  std::vector<int> dispatched;
  // Replace every handler by a recorder, so the route is checked and nothing real runs.
  for (int command : w.Commands().Commands()) {
    // The number is captured by value, so each recorder keeps its own; the list is shared by
    // reference, so all of them report to the same place.
    w.Commands().Set(command, [&dispatched, command] { dispatched.push_back(command); });
  }
  std::vector<QAction*> actions;
  // A std::function, because a lambda held in auto can't call itself by name. An entry with a
  // submenu is replaced by the submenu's items, as it has no command to trigger itself.
  std::function<void(QMenu*)> collect = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        collect(a->menu());
      } else if (!a->isSeparator()) {
        actions.push_back(a);
      }
    }
  };
  for (QAction* top : w.menuBar()->actions()) collect(top->menu());
  collect(MenuOf(w.HelpMenuBar(), 0));
  collect(w.CanvasMenu());
  for (QAction* a : w.Toolbar()->actions()) {
    if (!a->isSeparator()) actions.push_back(a);
  }
  // Guards against a walk that silently misses items. Separators aside, the main menus hold 10 +
  // 12 + 5 and help 2, which makes 29; the canvas menu has 7 direct items and 2 under 旋转, which
  // makes 9. A new menu or toolbar item has to be added to this sum.
  ASSERT_EQ(actions.size(), 29u + 9u + 13u);  // main and help menus, canvas menu, toolbar
  for (QAction* a : actions) {
    dispatched.clear();
    // trigger() does nothing on a disabled action, and 启动 starts out grayed. With the list cleared
    // before each item, the comparison below also catches a command that is dispatched twice.
    a->setEnabled(true);
    a->trigger();
    EXPECT_EQ(dispatched, std::vector<int>{a->data().toInt()}) << a->text().toStdString();
  }
}

TEST_F(ShellTest, EveryOfferedCommandHasAHandlerAndUnknownNumbersDoNothing) {
  shell::MainWindow& w = Window();
  const int offered[] = {32830, 32840, 32831, 32832, 32869, 32833, 32834, 32848, 32877, 32875,
                         32838, 32835, 32836, 32837, 32851, 32852, 32859, 32860, 32863, 32866,
                         32773, 32774, 32771, 32772, 160,   104,   32855, 32873, 32871, 32900,
                         32901, 32902, 32903, 32904, 32910, 32911, 32920, 32930};
  for (int command : offered) EXPECT_TRUE(w.Commands().Has(command)) << command;
  MessageRecorder messages;
  // The numbers include 0, which EntriesOf uses for separators, and close neighbours of real
  // commands: 103 beside 104, and 32870 between 32869 and 32871.
  for (int unknown : {0, 1, 103, 32800, 32870, 65535}) {
    EXPECT_FALSE(w.Commands().Has(unknown));
    w.Dispatch(unknown);
  }
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_TRUE(w.isEnabled());
}

TEST_F(ShellTest, CommandsOfLaterWorkDoNothingYet) {
  shell::MainWindow& w = Window();
  MessageRecorder messages;
  // The two items of 旋转 in the canvas menu. The test above requires handlers for them, so this
  // checks that those handlers stay quiet, not that they are absent.
  for (int command : {32859, 32860}) {
    w.Dispatch(command);
  }
  // Lets a dialog that was only queued by the dispatch appear before the modal check.
  QApplication::processEvents();
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// 发送预览 and 发送 reach the send flow: without a page the first asks for one (a box owned by
// the window), the second does nothing.
TEST_F(ShellTest, SendCommandsWithoutPage) {
  shell::MainWindow& w = Window();
  MessageRecorder messages;
  // 发送 goes first, while nothing has been recorded; after the preview, its silence would be hidden
  // behind the preview's message.
  w.Dispatch(cmd::SendFax);
  EXPECT_TRUE(messages.Texts().empty());
  w.Dispatch(cmd::PreviewFax);
  ASSERT_EQ(messages.Texts(), std::vector<std::string>{"请先打开图片"});
  EXPECT_TRUE(messages.Messages()[0].owned);
}

// 启动 and 停用 are never both enabled here: each dispatch must gray its own item and enable the other
// one.
TEST_F(ShellTest, ListenerPairSwitches) {
  shell::MainWindow& w = Window();
  QAction* start = w.MenuAction(32771);
  QAction* stop = w.MenuAction(32772);
  ASSERT_TRUE(start && stop);
  EXPECT_FALSE(start->isEnabled());  // the listener runs from the start
  EXPECT_TRUE(stop->isEnabled());
  w.Dispatch(cmd::StopListener);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
  w.Dispatch(cmd::StartListener);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(stop->isEnabled());
}

TEST_F(ShellTest, AllOtherItemsStartEnabledAndOnlyTheSendCommandsCanBeGrayed) {
  shell::MainWindow& w = Window();
  for (int command : w.Commands().Commands()) {
    // 启动 is grayed from the start because the listener already runs; the test of the pair covers
    // it.
    if (command == 32771) continue;
    // MenuAction gives null for a command that has no menu item, and such commands are passed
    // over.
    if (QAction* a = w.MenuAction(command)) {
      EXPECT_TRUE(a->isEnabled()) << command;
    }
  }
  w.SetSendCommandsEnabled(false);
  // Printing (32869) is grayed together with 发送预览 and 发送, while opening, saving and quitting stay
  // usable.
  for (int command : {32831, 32832, 32869}) EXPECT_FALSE(w.MenuAction(command)->isEnabled());
  for (int command : {32830, 32840, 32833}) EXPECT_TRUE(w.MenuAction(command)->isEnabled());
  w.SetSendCommandsEnabled(true);
  for (int command : {32831, 32832, 32869}) EXPECT_TRUE(w.MenuAction(command)->isEnabled());
}

// The keys every desktop user tries, shown in the menus beside their items.
TEST_F(ShellTest, MenuItemsShowTheirKeys) {
  shell::MainWindow& w = Window();
  const std::pair<int, QStringList> expected[] = {
      {32830, {"Ctrl+O"}},           {32840, {"Ctrl+S"}}, {32869, {"Ctrl+P"}},
      {32833, {"Ctrl+Q"}},           {32851, {"Ctrl+Z"}}, {32852, {"Ctrl+Y", "Ctrl+Shift+Z"}},
      {32836, {"Ctrl+=", "Ctrl++"}}, {32837, {"Ctrl+-"}}, {32910, {"Ctrl+D"}},
      {32911, {"Ctrl+E"}},
  };
  for (const auto& [command, keys] : expected) {
    QAction* action = w.MenuAction(command);
    ASSERT_NE(action, nullptr) << command;
    QStringList shown;
    for (const QKeySequence& key : action->shortcuts()) shown << key.toString();
    // The lists are compared in order, so the first key matters as well: for 重做 it must be Ctrl+Y,
    // then Ctrl+Shift+Z. toString() gives the portable form, which doesn't change with the
    // system's language.
    EXPECT_EQ(shown, keys) << command;
  }
}

// A key gives its item's command number, through the same table as the menu; a grayed item's
// key gives nothing.
TEST_F(ShellTest, KeysDispatchTheirCommandsUnlessGrayed) {
  shell::MainWindow& w = Window();
  std::vector<int> dispatched;
  for (int command : w.Commands().Commands()) {
    // Recorders also keep the keys from acting for real: Ctrl+Q would otherwise run 退出 in the
    // middle of the list.
    w.Commands().Set(command, [&dispatched, command] { dispatched.push_back(command); });
  }
  w.show();
  w.activateWindow();
  // Shortcuts of a window's actions fire only while that window is active, so without this wait
  // the first presses could get lost.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int command;
  };
  const Press presses[] = {
      {Qt::Key_O, Qt::ControlModifier, 32830},
      {Qt::Key_S, Qt::ControlModifier, 32840},
      {Qt::Key_P, Qt::ControlModifier, 32869},
      {Qt::Key_Z, Qt::ControlModifier, 32851},
      {Qt::Key_Y, Qt::ControlModifier, 32852},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 32852},
      {Qt::Key_Equal, Qt::ControlModifier, 32836},
      {Qt::Key_Minus, Qt::ControlModifier, 32837},
      {Qt::Key_Q, Qt::ControlModifier, 32833},
      {Qt::Key_D, Qt::ControlModifier, 32910},
      {Qt::Key_E, Qt::ControlModifier, 32911},
  };
  for (const Press& press : presses) {
    dispatched.clear();
    QTest::keyClick(&w, press.key, press.modifiers);
    EXPECT_EQ(dispatched, std::vector<int>{press.command}) << press.command;
  }
  w.SetSendCommandsEnabled(false);  // as after a cancelled login
  dispatched.clear();
  // Ctrl+P belongs to 打印, which the call above grays, and Qt doesn't trigger a disabled action by
  // its shortcut.
  QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(dispatched.empty());
}
