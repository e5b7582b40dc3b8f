#include "platform/message_box_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <memory>

#include "platform/message_box.h"
#include "platform/unowned_dialog_ui.h"

namespace platform {
namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox* CreateBox(const MessageRequest& request, QWidget* owner) {
  return new QMessageBox(ToQtIcon(request.icon), QString::fromStdString(request.caption),
                         QString::fromStdString(request.text), QMessageBox::Ok, owner);
}

// A box owned by the main window is modal to it, as its owner's own dialogs are.
void RunOwnedBox(const MessageRequest& request, QWidget* owner) {
  std::unique_ptr<QMessageBox> box(CreateBox(request, owner));
  box->exec();
}

}  // namespace

void InstallWidgetMessageHandler(QWidget* owner) {
  // The window boxes belong to is the one every dialog without owner is kept above.
  SetUnownedDialogAnchor(owner);
  QPointer<QWidget> guardedOwner(owner);
  SetMessageHandler([guardedOwner](const MessageRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (!request.owned || !guardedOwner) {
      // A box without owner leaves the main window usable while its caller waits.
      RunUnownedDialog([request] { return CreateBox(request, nullptr); });
      return;
    }
    if (QThread::currentThread() == app->thread()) {
      RunOwnedBox(request, guardedOwner.data());
      return;
    }
    QMetaObject::invokeMethod(
        app, [&request, guardedOwner] { RunOwnedBox(request, guardedOwner.data()); },
        Qt::BlockingQueuedConnection);
  });
}

}  // namespace platform
