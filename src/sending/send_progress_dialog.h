#pragma once
#include <QDialog>
#include <string>

#include "sending/submit_fax.h"

class QLabel;
class QProgressBar;

namespace sending {

// A small window without owner that says which recipient a submission is sending to. Not
// modal: the main window and the send dialogs stay usable.
class SendProgressDialog : public QDialog {
 public:
  SendProgressDialog();

  // Shows "正在发送传真 <index>/<count>：<recipient>".
  void ShowProgress(int index, int count, const std::string& recipient);
  // Shows "<recipient>：发送失败，将在 2 分钟后重试（第 1/3 次）", the reason as its tooltip.
  void ShowRetry(const RetryNotice& notice);
  QString Text() const;

 private:
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

// A progress handler for SubmitFax: each report is posted to the UI thread, so it never blocks
// the submitting thread. Index 0 closes the window. A window the user closed stays closed until
// the submission ends.
SendProgressHandler MakeSendProgressHandler();
// A retry handler for SubmitFax that shows the retry to come in the same window (posted to the
// UI thread, like progress).
SendRetryHandler MakeSendRetryHandler();

// The progress window shown now, or null (UI thread).
SendProgressDialog* ShownSendProgress();

// Closes the progress window at once (UI thread).
void CloseSendProgress();

}  // namespace sending
