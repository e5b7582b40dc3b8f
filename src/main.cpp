#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QEventLoop>
#include <thread>

#include "editing/worker_start.h"
#include "intake/job_listener.h"
#include "platform/message_box.h"
#include "platform/message_box_ui.h"
#include "platform/single_instance_ui.h"
#include "platform/unowned_dialog_ui.h"
#include "resources/strings.h"
#include "sending/send_fax_dialog.h"
#include "shell/main_window.h"
#include "view/app_state.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The window is hidden, not closed, while it sits in the tray; closing a message box then
  // must not end the program. It ends when the main window is closed.
  app.setQuitOnLastWindowClosed(false);

  // The interface is Chinese whatever the locale: Qt's own buttons and file dialogs too.
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(&qtTexts);
  }

  // A second copy leaves at once, shows nothing and leaves the first alone.
  platform::SingleInstance instance(res::kClassName, res::kTitle);
  if (!instance.Claim()) return 0;

  AppState& state = TheAppState();
  int code = 0;
  {
    MainWindow window(state);
    platform::InstallWidgetMessageHandler(&window);
    sending::InstallSendFaxUi();
    QObject::connect(
        &window, &MainWindow::closed, &app, [&app] { app.exit(0); }, Qt::QueuedConnection);
    window.ShowMainWindow();
    code = app.exec();
    // Workers still running publish into the page and the history: let them end first. A
    // worker may be waiting for a box or dialog on this thread: boxes asked for from now on go
    // to stderr, the window being gone, and those still open are closed so nobody waits for an
    // answer that will not come. Events keep flowing (without spinning) until the last ends.
    platform::SetMessageHandler(nullptr);
    sending::UninstallSendFaxUi();
    platform::CloseUnownedDialogs();
    QEventLoop waiting;
    std::thread waiter([&waiting] {
      WaitForWorkers();
      // The job listener too: a converter still running is stopped, its job file kept.
      intake::EndJobListener();
      QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec();
    waiter.join();
  }
  state.History.reset();
  return code;
}
