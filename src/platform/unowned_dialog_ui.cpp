#include "platform/unowned_dialog_ui.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <future>
#include <memory>
#include <vector>

#include "platform/unanswered_dialogs.h"
#include "platform/unowned_dialog_anchor_ui.h"

namespace platform {
namespace {

// The dialogs shown now (UI thread only).
std::vector<QPointer<QDialog>>& OpenDialogs() {
  static std::vector<QPointer<QDialog>> open;
  return open;
}

// Shows `dialog` without modality and calls `finished` exactly once with its result: when it
// finishes, or with 0 when it is destroyed without finishing.
void ShowTracked(QDialog* dialog, std::function<void(int)> finished) {
  auto once = std::make_shared<std::function<void(int)>>(std::move(finished));
  auto call = [once](int result) {
    if (!*once) return;
    auto f = std::move(*once);
    *once = nullptr;
    f(result);
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, call](int result) {
    call(result);
    dialog->deleteLater();
  });
  QObject::connect(dialog, &QObject::destroyed, [call] { call(0); });
  dialog->setWindowModality(Qt::NonModal);
  KeepAboveAnchor(dialog);
  std::erase_if(OpenDialogs(), [](const QPointer<QDialog>& open) { return open.isNull(); });
  OpenDialogs().emplace_back(dialog);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace

int RunUnownedDialog(std::function<QDialog*()> create) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return 0;
  if (QThread::currentThread() == app->thread()) {
    QEventLoop loop;
    int result = 0;
    ShowTracked(create(), [&](int r) {
      result = r;
      loop.quit();
    });
    loop.exec(QEventLoop::DialogExec);
    return result;
  }
  auto promise = std::make_shared<std::promise<int>>();
  std::future<int> answer = promise->get_future();
  const bool queued = QMetaObject::invokeMethod(
      app,
      [create = std::move(create), promise] {
        ShowTracked(create(), [promise](int r) { promise->set_value(r); });
      },
      Qt::QueuedConnection);
  if (!queued) return 0;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return 0;  // the application ended before the dialog could be shown
  }
}

void CloseUnownedDialogs() {
  std::vector<QPointer<QDialog>> open;
  open.swap(OpenDialogs());
  std::erase_if(open, [](const QPointer<QDialog>& dialog) { return dialog.isNull(); });
  // Counted before the callers wake, so each sees that nobody answered.
  if (!open.empty()) CountUnansweredDialogClose();
  for (const QPointer<QDialog>& dialog : open) {
    if (dialog) dialog->reject();
  }
}

}  // namespace platform
