#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "sending/send_log.h"

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace sending {

class PageViewerDialog;

// Sends planned rows again (the editor: through the send dialog on a worker, one at a time).
using ResendFunction = std::function<void(std::vector<ResendSubmission> submissions)>;

// "发送记录": the send log newest first (时间, 接收人, 结果, 主题, 文件, 页数), "只显示失败",
// "重新发送" for the selected rows (asking first when a row's result is unknown), "打开" for the
// selected row's kept fax (in the program's own page viewer: the desktop's viewer for a TIFF may
// be the editor itself), "关闭". Lists again when a submission ends. Reads the log at `logPath` on
// the UI thread (reads do not wait for writers in WAL mode).
class SendLogDialog : public QDialog {
 public:
  enum Column { kTime, kRecipient, kResult, kSubject, kFile, kPages, kColumns };

  SendLogDialog(std::string logPath, ResendFunction resend, QWidget* parent = nullptr);
  ~SendLogDialog() override;

  // Reads the log again, keeping the selected rows selected. False (after a message) when the
  // log cannot be read.
  bool Refresh();
  // The ids of the listed rows, top to bottom, and of the selected ones.
  std::vector<int64_t> ListedIds() const;
  std::vector<int64_t> SelectedIds() const;

  QTableWidget* Table() const { return table_; }
  QCheckBox* FailedOnlyBox() const { return failedOnly_; }
  QPushButton* ResendButton() const { return resend_; }
  QPushButton* OpenButton() const { return open_; }
  // The viewer 打开 showed last, while it is open.
  PageViewerDialog* Viewer() const;

 private:
  void OnResend();
  // Asks (yes/no, no by default) whether rows of unknown outcome go again.
  bool ConfirmUnknownOutcome(size_t count);
  void OnOpen();
  void UpdateButtons();

  std::string logPath_;
  ResendFunction resendFunction_;
  int listener_ = 0;
  QTableWidget* table_ = nullptr;
  QCheckBox* failedOnly_ = nullptr;
  QPushButton* resend_ = nullptr;
  QPushButton* open_ = nullptr;
  QPointer<PageViewerDialog> viewer_;
};

// The 文件 menu's "发送记录…": opens the dialog for the default log, owned by `owner` and not
// modal (one at a time: a second call brings it forward). Tells the user when the log cannot
// be opened.
void ShowSendLogDialog(QWidget* owner, ResendFunction resend);

}  // namespace sending
