// Minimise, tray, maximise, close.
#include <QSystemTrayIcon>

#include "resources/command_ids.h"
#include "resources/window_messages.h"
#include "shell/shell_fixture.h"
#include "shell/window_messages_qt.h"

// Follows the main window through tray clicks, minimising, maximising and closing. Tray clicks are
// posted as custom events whose type is the message number, so those numbers must first be
// registered with Qt, which the first test checks. Changes of window state may arrive later
// through the event loop, so tests pump events before they look at the result. The closing tests
// count the closed signal, which must come once whichever way the window is closed.
TEST(WindowMessages, CustomMessageNumbersAreTheEventTypes) {
  shell::RegisterWindowMessages();
  shell::RegisterWindowMessages();  // a second call is harmless
  // The numbers are taken now: asking for them again yields other numbers.
  for (int message : {MSG_TRAY, MSG_BUSY, MSG_CHECK_LOGIN, MSG_TRACKER_OK, MSG_TRACKER_CANCEL}) {
    // registerEventType() returns the number asked for only while it is free, so a different
    // result shows that it was already registered.
    EXPECT_NE(QEvent::registerEventType(message), message);
  }
  shell::WindowMessageEvent tray(MSG_TRAY, QSystemTrayIcon::Trigger);
  EXPECT_EQ(static_cast<int>(tray.type()), 1066);
  EXPECT_EQ(tray.Param(), QSystemTrayIcon::Trigger);
}

// A left click on the tray icon brings the hidden window back; other clicks do nothing.
class TrayClickTest
    : public ShellTest,
      public ::testing::WithParamInterface<std::pair<QSystemTrayIcon::ActivationReason, bool>> {};

TEST_P(TrayClickTest, OnlyTheLeftClickRestores) {
  shell::MainWindow& w = Window();
  w.ShowMainWindow();
  w.hide();  // as minimising into the tray leaves it
  // The event queue takes ownership of the event, which therefore has to be on the heap and is not
  // deleted here.
  QCoreApplication::postEvent(&w, new shell::WindowMessageEvent(MSG_TRAY, GetParam().first));
  QApplication::processEvents();
  EXPECT_EQ(w.isVisible(), GetParam().second);
  if (GetParam().second) {
    // Visible alone would not do: a window can be shown and still be minimised.
    EXPECT_FALSE(w.isMinimized());
  }
}

// Trigger is the single left click. A double click is a reason of its own and must not restore the
// window.
INSTANTIATE_TEST_SUITE_P(Clicks, TrayClickTest,
                         ::testing::Values(std::make_pair(QSystemTrayIcon::Trigger, true),
                                           std::make_pair(QSystemTrayIcon::Context, false),
                                           std::make_pair(QSystemTrayIcon::DoubleClick, false),
                                           std::make_pair(QSystemTrayIcon::MiddleClick, false)));

TEST_F(ShellTest, TrayIconCarriesTheClassNameAsTip) {
  EXPECT_EQ(Window().Tray()->toolTip(), QStringLiteral("KEVPR"));
  EXPECT_FALSE(Window().Tray()->icon().isNull());
}

TEST_F(ShellTest, WithoutATrayMinimiseKeepsTheWindowReachable) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray exists here";
  shell::MainWindow& w = Window();
  w.ShowMainWindow();
  w.showMinimized();
  // The condition is never true, so events run for the whole 100 ms and a wrongful hide has time
  // to happen.
  ProcessUntil([] { return false; }, 100);
  EXPECT_TRUE(w.isVisible()) << "minimised normally, not hidden";
}

TEST_F(ShellTest, IsMaximizedFollowsTheWindowState) {
  shell::MainWindow& w = Window();
  view::AppState& state = State();
  w.ShowMainWindow();
  EXPECT_FALSE(state.IsMaximized);
  w.showMaximized();
  ASSERT_TRUE(ProcessUntil([&] { return w.isMaximized(); }));
  EXPECT_TRUE(state.IsMaximized);
  w.showMinimized();  // leaves the flag as it was
  // The result is not asserted, since a platform may not report the minimised state. The flag has
  // to stay true either way.
  ProcessUntil([&] { return w.isMinimized(); }, 500);
  EXPECT_TRUE(state.IsMaximized);
  w.showNormal();
  // Both states must be gone, as a minimised window can keep its maximised state.
  ASSERT_TRUE(ProcessUntil([&] { return !w.isMaximized() && !w.isMinimized(); }));
  EXPECT_FALSE(state.IsMaximized);
}

TEST_F(ShellTest, ExitClosesTheWindowOnceAndRemovesTheTrayIcon) {
  shell::MainWindow& w = Window();
  w.ShowMainWindow();
  int closed = 0;
  QObject::connect(&w, &shell::MainWindow::closed, [&] { ++closed; });
  w.Dispatch(cmd::Exit);
  // Checked without pumping events, so the signal has to be sent during Dispatch() itself.
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Tray()->isVisible());
  w.close();  // a second close does not end the program twice
  EXPECT_EQ(closed, 1);
}

TEST_F(ShellTest, ClosingFromTheCaptionEndsTheProgramToo) {
  shell::MainWindow& w = Window();
  w.ShowMainWindow();
  int closed = 0;
  // The same signal as for the Exit command, so both ways out look alike to whoever listens.
  QObject::connect(&w, &shell::MainWindow::closed, [&] { ++closed; });
  EXPECT_TRUE(w.close());
  EXPECT_EQ(closed, 1);
}
