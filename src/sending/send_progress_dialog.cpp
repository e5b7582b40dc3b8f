/*
 * Shows a submission's progress in one small window, whichever thread reports it. The two handlers
 * copy each report and queue it to the application's thread, where ApplyProgress and ApplyRetry
 * update the window. Their shared state has no lock, so it must be touched on that thread only.
 * The first report with a positive index creates the window and later ones reuse it. Index 0
 * closes it and forgets a dismissal, so a submission has to end with that report, or the next one
 * would stay hidden too.
 */
#include "sending/send_progress_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/unowned_dialog_anchor_ui.h"

namespace sending {
namespace {

// The window of the submission running now, and whether the user closed it (UI thread only).
struct ProgressState {
  // Turns null by itself when the window is deleted after the user closes it, so no dangling
  // pointer is left here.
  QPointer<SendProgressDialog> window;
  bool dismissed = false;
};

ProgressState& State() {
  static ProgressState state;
  return state;
}

void ApplyProgress(int index, int count, const std::string& recipient) {
  ProgressState& state = State();
  if (index <= 0) {
    CloseSendProgress();
    state.dismissed = false;
    return;
  }
  if (state.dismissed) return;
  if (!state.window) {
    state.window = new SendProgressDialog;
    platform::KeepAboveAnchor(state.window);  // in front of the main window, like the send dialog
    // Closing it by hand only hides this submission's reports.
    QObject::connect(state.window.data(), &QDialog::finished, [] { State().dismissed = true; });
  }
  state.window->ShowProgress(index, count, recipient);
  state.window->show();
}

void ApplyRetry(const RetryNotice& notice) {
  ProgressState& state = State();
  // A retry notice never opens a window; it only changes the text of one that a progress report
  // opened.
  if (state.dismissed || !state.window) return;
  state.window->ShowRetry(notice);
}

}  // namespace

SendProgressDialog::SendProgressDialog() : QDialog(nullptr) {
  setWindowTitle(QStringLiteral("发送传真"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::NonModal);
  setFixedSize(360, 96);  // room for a retry's two lines

  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("progressText"));
  label_->setTextFormat(Qt::PlainText);  // recipients are typed text, never markup
  label_->setWordWrap(true);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  layout->addWidget(label_);
  layout->addWidget(bar_);
}

void SendProgressDialog::ShowProgress(int index, int count, const std::string& recipient) {
  // The recipient is filled in last, so a "%1" typed in it is not taken for a placeholder.
  label_->setText(QStringLiteral("正在发送传真 %1/%2：%3")
                      .arg(index)
                      .arg(count)
                      .arg(QString::fromStdString(recipient)));
  // The bar counts the messages already sent.
  bar_->setRange(0, std::max(count, 1));
  // Message 2 of 3 gives value 1. The maximum is at least 1 because a range of 0 to 0 would make
  // Qt show a busy bar.
  bar_->setValue(std::clamp(index - 1, 0, std::max(count, 1)));
}

void SendProgressDialog::ShowRetry(const RetryNotice& notice) {
  label_->setText(QString::fromStdString(notice.recipient + "：发送失败，" + RetryText(notice)));
  label_->setToolTip(QString::fromStdString(notice.reply));
}

QString SendProgressDialog::Text() const { return label_->text(); }

SendProgressHandler MakeSendProgressHandler() {
  return [](int index, int count, const std::string& recipient) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [index, count, recipient] { ApplyProgress(index, count, recipient); },
        Qt::QueuedConnection);
  };
}

SendRetryHandler MakeSendRetryHandler() {
  return [](const RetryNotice& notice) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [notice] { ApplyRetry(notice); }, Qt::QueuedConnection);
  };
}

SendProgressDialog* ShownSendProgress() { return State().window.data(); }

void CloseSendProgress() {
  ProgressState& state = State();
  if (!state.window) return;
  SendProgressDialog* window = state.window.data();
  state.window.clear();
  // Closing a dialog emits finished, which would count as a dismissal by the user and hide later
  // reports, so the connection is cut first.
  QObject::disconnect(window, &QDialog::finished, nullptr, nullptr);
  window->close();  // deletes it (WA_DeleteOnClose)
}

}  // namespace sending
