// Dialogs the shell opens: About, the update check, the login check at start.
#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>

#include "account/login_dialog.h"
#include "resources/command_ids.h"
#include "shell/about_dialog.h"
#include "shell/canvas_widget.h"
#include "shell/shell_fixture.h"

// Exported by QtGui: delivers a key press to the shortcut map as the window system would.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

TEST_F(ShellTest, AboutBoxIsModalWithItsCaptionSizeAndProductLines) {
  shell::MainWindow& w = Window();
  w.show();
  QString caption;
  QSize size;
  bool modal = false;
  QStringList lines;
  // Everything is copied out while the box is open, because the dialog may no longer exist once
  // Dispatch returns. The Return key sent at the end closes the box and lets Dispatch go on.
  WhenModalAppears([&](QWidget* dialog) {
    caption = dialog->windowTitle();
    size = dialog->size();
    modal = dialog->isModal();
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) lines << label->text();
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog, &enter);
  });
  w.Dispatch(cmd::About);  // returns when the box was closed
  EXPECT_EQ(caption, QString::fromUtf8("关于"));
  EXPECT_EQ(size, QSize(345, 122));
  EXPECT_TRUE(modal);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.join('\n').contains(QString::fromUtf8("Varnel图像编辑器")));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ShellTest, AboutBoxClosesOnEscape) {
  QWidget owner;
  int result = -1;
  // Registered first because RunAboutDialog blocks until the box closes. Escape has to come back
  // as Rejected, not as an accepted box.
  WhenModalAppears([&](QWidget* dialog) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
  });
  result = shell::RunAboutDialog(&owner);
  EXPECT_EQ(result, QDialog::Rejected);
}

// Alt+"?" and Alt+"/" open the About box through the window's keyboard shortcuts.
class AboutKeyTest : public ShellTest, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(AboutKeyTest, AltKeyOpensTheAboutBox) {
  shell::MainWindow& w = Window();
  w.show();
  w.activateWindow();
  // Qt matches a window's shortcuts only while that window is active, so the key must not be sent
  // earlier.
  ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == &w; }));
  QString opened;
  WhenModalAppears([&](QWidget* dialog) {
    opened = dialog->windowTitle();
    dialog->close();
  });
  const Qt::Key key = GetParam();
  const QString text = key == Qt::Key_Slash ? QStringLiteral("/") : QStringLiteral("?");
  // Sent to the canvas, so the shortcut has to work with a child widget as the target. The result
  // is true when a shortcut took the key. The box opens and closes within this call, which is why
  // its caption can be compared right after it.
  EXPECT_TRUE(qt_sendShortcutOverrideEvent(w.Canvas(), 0, key, Qt::AltModifier, text, false, 1));
  EXPECT_EQ(opened, QString::fromUtf8("关于"));
}

INSTANTIATE_TEST_SUITE_P(Keys, AboutKeyTest, ::testing::Values(Qt::Key_Question, Qt::Key_Slash));

TEST_F(ShellTest, CheckForUpdateSaysThereIsNothingToUpdateInAnUnownedBox) {
  MessageRecorder messages;
  Window().Dispatch(cmd::CheckUpdate);
  auto shown = messages.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "没有可以更新的程序");
  EXPECT_EQ(shown[0].caption, "更新");
  // The message box is shown without an owner window.
  EXPECT_FALSE(shown[0].owned);
}

TEST_F(ShellTest, StartUpWithAStoredAccountShowsNoLogin) {
  Window().show();
  bool modal = false;
  // Running out of time is the expected outcome here, so the result is not checked. The condition
  // stores what it saw and ends the wait early if a dialog does appear.
  ProcessUntil(
      [&] {
        modal = QApplication::activeModalWidget() != nullptr;
        return modal;
      },
      300);
  EXPECT_FALSE(modal);
}

TEST_F(ShellTest, StartUpWithoutAnAccountShowsLoginAndCancelGraysTheSendCommands) {
  // Has to go before Window() is called, so that the window starts without a stored account.
  QFile::remove(folder_.filePath("kevper.ini"));
  shell::MainWindow& w = Window();
  w.show();
  bool sawLogin = false;
  WhenModalAppears([&](QWidget* dialog) {
    sawLogin = dynamic_cast<account::LoginDialog*>(dialog) != nullptr;
    static_cast<QDialog*>(dialog)->reject();  // "取消"
  });
  // The login dialog comes up from the event loop after show(), not within it.
  ASSERT_TRUE(ProcessUntil([&] { return sawLogin; }));
  // Lets the work that follows the cancelled dialog finish before the menu is examined.
  QApplication::processEvents();
  for (int command : {32831, 32832, 32869}) EXPECT_FALSE(w.MenuAction(command)->isEnabled());
  // Opening a file needs no account, so its command stays enabled while the three send commands
  // are gray.
  EXPECT_TRUE(w.MenuAction(32830)->isEnabled());
}
