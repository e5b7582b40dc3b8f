// Dialogs without owner under a real window manager: openbox runs on the test's X display, the
// main window is shown and active, and a message box or the send dialog asked for from another
// thread (as the job listener does) must come up in front of the main window and take the focus
// while the main window stays usable, and stay in front of it when the user clicks it. Skips when
// there is no X display or openbox cannot start.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWindow>
#include <thread>

#include "platform/message_box.h"
#include "platform/message_box_ui.h"
#include "platform/unowned_dialog_anchor_ui.h"
#include "platform/unowned_dialog_ui.h"
#include "sending/send_fax_dialog.h"
#include "sending/submit_fax.h"
#include "shell/shell_fixture.h"

namespace {

const bool kOnX = [] {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
  qputenv("QT_QPA_PLATFORM", "xcb");
  return true;
}();

// The window ids of a root window property that lists windows ("… window id # 0x1, 0x2").
std::vector<WId> RootWindows(const char* property) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(property)});
  if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0) return {};
  const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
  std::vector<WId> ids;
  const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto it = hex.globalMatch(text); it.hasNext();) {
    ids.push_back(it.next().captured().toULongLong(nullptr, 16));
  }
  return ids;
}

// Whether a window manager runs: the root names its check window, and that window exists (a
// manager that ended leaves the root's property behind).
bool WindowManagerRuns() {
  const std::vector<WId> check = RootWindows("_NET_SUPPORTING_WM_CHECK");
  if (check.empty()) return false;
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(check.front()),
                                        QStringLiteral("_NET_WM_NAME")});
  return xprop.waitForFinished(5000) && xprop.exitStatus() == QProcess::NormalExit &&
         xprop.exitCode() == 0;
}

// openbox as a child of the test, ended with it (also when the test dies).
class Openbox {
 public:
  // False with `why` when it cannot run here.
  bool Start(std::string& why) {
    if (WindowManagerRuns()) {
      why = "another window manager already runs on this display";
      return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
      why = "fork failed";
      return false;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (!ProcessUntil([] { return WindowManagerRuns(); }, 10000)) {
      int status = 0;
      why = waitpid(pid_, &status, WNOHANG) == pid_ ? "openbox did not start (is it installed?)"
                                                    : "openbox did not take the display";
      Stop();
      return false;
    }
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  ~Openbox() { Stop(); }

 private:
  pid_t pid_ = -1;
};

// How the dialog is asked for, on a thread of its own (it returns when the dialog was closed),
// and whether the main window is on screen before it (else it is shown after it, as at the
// start when a waiting print job is offered, or back from the tray).
struct UnownedCase {
  const char* name;
  std::function<void()> ask;
  bool mainWindowFirst;
};

void PrintTo(const UnownedCase& c, std::ostream* out) { *out << c.name; }

void AskMessageBox() {
  platform::ShowMessage("提交传真成功！", "提示", platform::MessageIcon::None, false);
}

void AskSendDialog() {
  sending::SubmitContext editor;
  editor.ui = sending::SendFaxUi();
  sending::SubmitFax(
      account::Account{"127.0.0.1:1", "fax@varnel.example", "tester@varnel.example", "x", ""},
      "123", "/nonexistent.tiff", editor);
}

class UnownedDialogWmTest : public ShellTest, public ::testing::WithParamInterface<UnownedCase> {
 protected:
  void SetUp() override {
    if (!kOnX || QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "no X display";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
      GTEST_SKIP() << "xprop or xdotool is not installed (scripts/setup-deps installs them)";
    }
    std::string why;
    if (!openbox_.Start(why)) GTEST_SKIP() << "no window manager for the test: " << why;
    ShellTest::SetUp();
  }

  void TearDown() override {
    platform::CloseUnownedDialogs();
    if (asker_.joinable()) {
      ProcessUntil([this] { return done_.load(); });
      asker_.join();
    }
    sending::EndSendFaxUi();
    platform::SetMessageHandler(nullptr);
    platform::SetUnownedDialogAnchor(nullptr);
    ShellTest::TearDown();
    openbox_.Stop();
  }

  Openbox openbox_;
  std::thread asker_;
  std::atomic<bool> done_{false};
};

// The dialog that is up now apart from the main window, or nullptr.
QWidget* OtherTopLevel(const QWidget* main) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != main && w->isVisible() && (qobject_cast<QDialog*>(w) != nullptr)) return w;
  }
  return nullptr;
}

// Where `id` stands in the manager's stacking order (bottom first); -1 when not listed.
int StackPosition(WId id) {
  const std::vector<WId> stacking = RootWindows("_NET_CLIENT_LIST_STACKING");
  auto it = std::find(stacking.begin(), stacking.end(), id);
  return it == stacking.end() ? -1 : static_cast<int>(it - stacking.begin());
}

bool StackedAbove(WId upper, WId lower) {
  const int u = StackPosition(upper), l = StackPosition(lower);
  return u >= 0 && l >= 0 && u > l;
}

// A click of the first button at `global`, as the user makes it (through the X server, so the
// window manager sees it).
bool ClickAt(QPoint global) {
  return QProcess::execute(
             QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
              QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

TEST_P(UnownedDialogWmTest, ComesToTheFrontTakesTheFocusAndStaysThereBlockingNothing) {
  shell::MainWindow& w = Window();
  platform::InstallWidgetMessageHandler(&w);
  if (GetParam().mainWindowFirst) {
    w.ShowMainWindow();
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == &w; }, 10000))
        << "the manager did not activate the main window";
  }
  asker_ = std::thread([this] {
    GetParam().ask();
    done_ = true;
  });
  QWidget* dialog = nullptr;
  ASSERT_TRUE(ProcessUntil([&] { return (dialog = OtherTopLevel(&w)) != nullptr; }));
  if (!GetParam().mainWindowFirst) {
    ProcessUntil([] { return false; }, 300);  // the dialog is up on its own first
    w.ShowMainWindow();
    ASSERT_TRUE(ProcessUntil([&] { return w.windowHandle()->isExposed(); }, 10000));
  }
  const WId dialogId = dialog->winId();
  const WId mainId = w.winId();
  EXPECT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == dialog; }))
      << "the dialog did not take the focus";
  EXPECT_TRUE(ProcessUntil([&] {
    const std::vector<WId> active = RootWindows("_NET_ACTIVE_WINDOW");
    return !active.empty() && active.front() == dialogId;
  })) << "the manager's active window is not the dialog";
  EXPECT_TRUE(ProcessUntil([&] { return StackedAbove(dialogId, mainId); }))
      << "the dialog is stacked under the main window";
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);

  // The user clicks into the main window beside the dialog: the main window takes the focus
  // (nothing blocks it), and the dialog stays in front of it.
  const QRect main = w.geometry();  // the client area, inside the frame
  QPoint beside;
  for (QPoint p : {main.topLeft() + QPoint(40, main.height() / 2),
                   main.topRight() + QPoint(-40, main.height() / 2),
                   main.bottomLeft() + QPoint(40, -60), main.bottomRight() + QPoint(-40, -60)}) {
    if (!dialog->frameGeometry().contains(p)) {
      beside = p;
      break;
    }
  }
  ASSERT_FALSE(beside.isNull()) << "the dialog covers the main window";
  ASSERT_TRUE(ClickAt(beside));
  EXPECT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == &w; }))
      << "the main window did not take the focus back";
  ProcessUntil([] { return false; }, 300);
  EXPECT_TRUE(StackedAbove(dialogId, mainId)) << "the main window covered the dialog";
  EXPECT_FALSE(done_.load()) << "the click answered the dialog";

  platform::CloseUnownedDialogs();
  EXPECT_TRUE(ProcessUntil([this] { return done_.load(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, UnownedDialogWmTest,
    ::testing::Values(UnownedCase{"MessageBox", AskMessageBox, true},
                      UnownedCase{"SendDialog", AskSendDialog, true},
                      UnownedCase{"MessageBoxBeforeTheMainWindow", AskMessageBox, false},
                      UnownedCase{"SendDialogBeforeTheMainWindow", AskSendDialog, false}),
    [](const ::testing::TestParamInfo<UnownedCase>& info) { return info.param.name; });

}  // namespace
