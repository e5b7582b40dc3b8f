/*
 * Lists the send log in a table and sends or opens the rows selected there. Each row's log id
 * travels in its time cell, and the button handlers collect those ids and read the log again
 * instead of relying on the cells' text. Every read opens a log of its own and closes it on
 * return, so no connection is held between clicks. Submissions ending on other threads reach the
 * table through a listener that queues a refresh. Both the dialog and its page viewer delete
 * themselves on closing, and QPointers notice that.
 */
#include "sending/send_log_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "platform/message_box.h"
#include "sending/page_viewer_dialog.h"
#include "sending/submit_fax.h"

namespace sending {
namespace {

constexpr const char* kCaption = "提示";
constexpr int kIdRole = Qt::UserRole;

// Leaves out the editable flag. The item has no parent here: the table owns it once setItem takes
// it.
QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

// Shows local time, so 0 reads 1970-01-01 08:00:00 in a UTC+8 zone.
QString TimeText(int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The row must exist already (setRowCount comes first). Only the time cell carries the id, so
// ListedIds and SelectedIds must look in that column.
void FillRow(QTableWidget* table, int index, const SendLogRow& row) {
  auto* time = Cell(TimeText(row.time));
  time->setData(kIdRole, QVariant::fromValue<qlonglong>(row.id));
  table->setItem(index, SendLogDialog::kTime, time);
  table->setItem(index, SendLogDialog::kRecipient, Cell(QString::fromStdString(row.recipient)));
  auto* result = Cell(QString::fromUtf8(ResultText(row.result)));
  if (!row.reply.empty()) result->setToolTip(QString::fromStdString(row.reply));
  table->setItem(index, SendLogDialog::kResult, result);
  table->setItem(index, SendLogDialog::kSubject, Cell(QString::fromStdString(row.subject)));
  auto* file = Cell(QString::fromStdString(row.fileName));
  if (!row.copyKept) file->setToolTip(QStringLiteral("传真副本已被清理"));
  table->setItem(index, SendLogDialog::kFile, file);
  table->setItem(index, SendLogDialog::kPages, Cell(QString::number(row.pages)));
}

// Puts a line break between lines but none at the ends: "a" and "b" give "a\nb".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Empties itself when the dialog is deleted on closing, which lets the next call build a new one.
QPointer<SendLogDialog>& OpenDialog() {
  static QPointer<SendLogDialog> dialog;
  return dialog;
}

}  // namespace

SendLogDialog::SendLogDialog(std::string logPath, ResendFunction resend, QWidget* parent)
    : QDialog(parent), logPath_(std::move(logPath)), resendFunction_(std::move(resend)) {
  setWindowTitle(QStringLiteral("发送记录"));
  resize(720, 420);
  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName(QStringLiteral("sendLogTable"));
  // The labels must follow the order of Column, since FillRow places cells by those values.
  table_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("接收人"),
                                     QStringLiteral("结果"), QStringLiteral("主题"),
                                     QStringLiteral("文件"), QStringLiteral("页数")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);

  failedOnly_ = new QCheckBox(QStringLiteral("只显示失败"), this);
  resend_ = new QPushButton(QStringLiteral("重新发送"), this);
  open_ = new QPushButton(QStringLiteral("打开"), this);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(failedOnly_);
  buttons->addStretch();
  buttons->addWidget(resend_);
  buttons->addWidget(open_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addLayout(buttons);

  connect(failedOnly_, &QCheckBox::toggled, this, [this] { Refresh(); });
  connect(resend_, &QPushButton::clicked, this, [this] { OnResend(); });
  connect(open_, &QPushButton::clicked, this, [this] { OnOpen(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { OnOpen(); });

  // Submissions end on their own threads: the refresh is posted to the UI thread and finds
  // the dialog only while it still exists.
  QPointer<SendLogDialog> self(this);
  // Registered before the first listing: a submission ending in between queues a refresh instead
  // of being missed. The callback only copies the pointer on the submission's thread and tests it
  // on the UI thread.
  listener_ = AddSubmissionEndListener([self] {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;  // the program is ending
    // The application is the receiver because the dialog may be gone by the time the call is
    // posted.
    QMetaObject::invokeMethod(
        application,
        [self] {
          if (self) self->Refresh();
        },
        Qt::QueuedConnection);
  });
  Refresh();
}

// A refresh queued before this point can still run later; it then finds its QPointer empty.
SendLogDialog::~SendLogDialog() { RemoveSubmissionEndListener(listener_); }

bool SendLogDialog::Refresh() {
  std::string error;
  std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
  std::vector<SendLogRow> rows;
  SendLogFilter filter;
  filter.failedOnly = failedOnly_->isChecked();
  if (log) rows = log->List(filter, &error);
  // Shown before the error check, so the user learns of a file moved aside even when the listing
  // then fails.
  if (log && !log->Notice().empty()) {
    platform::ShowMessage(log->Notice(), kCaption, platform::MessageIcon::None, true);
  }
  // Returns before the table is touched, so a failed read leaves the previous rows listed.
  if (!log || !error.empty()) {
    platform::ShowMessage("无法读取发送记录：" + error, kCaption, platform::MessageIcon::None,
                          true);
    return false;
  }
  // Must come before the rows are cleared, because clearing them drops the selection. Ids are kept
  // rather than row numbers: a new submission at the top moves the others down.
  const std::vector<int64_t> selected = SelectedIds();
  const std::set<int64_t> keep(selected.begin(), selected.end());
  table_->setRowCount(0);
  table_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    FillRow(table_, i, rows[i]);
    if (keep.count(rows[i].id)) {
      // Adds to the selection; selectRow would replace it in this mode and leave just the last
      // kept row selected.
      table_->selectionModel()->select(table_->model()->index(i, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Needed even if no selection signal came, as when the filter has hidden every row selected
  // before.
  UpdateButtons();
  return true;
}

std::vector<int64_t> SendLogDialog::ListedIds() const {
  std::vector<int64_t> ids;
  for (int i = 0; i < table_->rowCount(); ++i) {
    ids.push_back(table_->item(i, kTime)->data(kIdRole).toLongLong());
  }
  return ids;
}

std::vector<int64_t> SendLogDialog::SelectedIds() const {
  std::vector<int64_t> ids;
  for (int i = 0; i < table_->rowCount(); ++i) {
    // Selecting a row during Refresh signals UpdateButtons, which comes here while later rows have
    // no cells yet, hence the null test.
    QTableWidgetItem* item = table_->item(i, kTime);
    if (item && item->isSelected()) ids.push_back(item->data(kIdRole).toLongLong());
  }
  return ids;
}

void SendLogDialog::UpdateButtons() {
  const bool any = !SelectedIds().empty();
  resend_->setEnabled(any);
  open_->setEnabled(any);
}

void SendLogDialog::OnResend() {
  const std::vector<int64_t> ids = SelectedIds();
  if (ids.empty()) return;
  std::string error;
  std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
  if (!log) {
    platform::ShowMessage("无法读取发送记录：" + error, kCaption, platform::MessageIcon::None,
                          true);
    return;
  }
  // Plans from the log as it is now, since a copy may have been pruned after the table was filled.
  ResendPlan plan = PlanResend(*log, ids);
  // Problems don't stop the rest: with three rows selected and one copy pruned, the other two
  // still go on.
  if (!plan.problems.empty()) {
    platform::ShowMessage(Joined(plan.problems), kCaption, platform::MessageIcon::None, true);
  }
  if (plan.submissions.empty() || !resendFunction_) return;
  // Asked once for the whole selection. Declining sends nothing, not even the rows whose outcome
  // is known.
  if (!plan.unknownOutcome.empty() && !ConfirmUnknownOutcome(plan.unknownOutcome.size())) return;
  resendFunction_(std::move(plan.submissions));
}

bool SendLogDialog::ConfirmUnknownOutcome(size_t count) {
  const QString text =
      QStringLiteral("所选记录中有 %1 条的结果未知，对方可能已经收到传真。\n仍要重新发送吗？")
          .arg(static_cast<qulonglong>(count));
  // Anything but an explicit Yes counts as a refusal.
  return QMessageBox::question(this, QString::fromUtf8(kCaption), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

PageViewerDialog* SendLogDialog::Viewer() const { return viewer_.data(); }

void SendLogDialog::OnOpen() {
  // Also reached by a double click. With several rows selected, the topmost one is opened.
  const std::vector<int64_t> ids = SelectedIds();
  if (ids.empty()) return;
  std::string error;
  std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
  std::vector<SendLogRow> rows;
  if (log) rows = log->Read({ids.front()}, &error);
  // Covers a log that did not open, a failed read and an id that is no longer in the log.
  if (rows.empty()) {
    platform::ShowMessage("无法读取发送记录：" + error, kCaption, platform::MessageIcon::None,
                          true);
    return;
  }
  const QString path = QString::fromStdString(rows.front().keptCopy);
  // The flag alone is not enough: the file may have been deleted outside the program while the row
  // still says it is kept.
  if (!rows.front().copyKept || !QFileInfo(path).isFile()) {
    platform::ShowMessage("该记录的传真副本已被清理", kCaption, platform::MessageIcon::None, true);
    return;
  }
  // One viewer at a time; it closes with the dialog.
  if (viewer_) viewer_->close();
  // Replaces the pointer to the viewer just closed, so that one's deletion does not clear the new
  // one.
  viewer_ = new PageViewerDialog(rows.front().keptCopy, this);
  viewer_->setAttribute(Qt::WA_DeleteOnClose);
  viewer_->show();
  viewer_->raise();
  viewer_->activateWindow();
}

void ShowSendLogDialog(QWidget* owner, ResendFunction resend) {
  QPointer<SendLogDialog>& open = OpenDialog();
  // The open dialog keeps the resend function it was built with; the one passed now is dropped.
  if (open) {
    open->Refresh();
    open->raise();
    open->activateWindow();
    return;
  }
  const std::string path = DefaultSendLogPath();
  std::string error;
  {
    // Tried before a dialog exists, so a log that cannot be opened gives one message and no empty
    // window. The scope closes this connection before the dialog's constructor opens its own.
    std::unique_ptr<SendLog> log = SendLog::Open(path, error);
    if (!log) {
      platform::ShowMessage("无法打开发送记录：" + error, kCaption, platform::MessageIcon::None,
                            true);
      return;
    }
    if (!log->Notice().empty()) {
      platform::ShowMessage(log->Notice(), kCaption, platform::MessageIcon::None, true);
    }
  }
  auto* dialog = new SendLogDialog(path, std::move(resend), owner);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  open = dialog;
  dialog->show();
}

}  // namespace sending
