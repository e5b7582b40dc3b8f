#include "sending/send_fax_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/dialog_controls_ui.h"
#include "platform/gbk.h"
#include "platform/message_box.h"
#include "platform/unowned_dialog_ui.h"
#include "sending/page_viewer_dialog.h"
#include "sending/recipient_completer.h"
#include "sending/recipient_names.h"
#include "sending/send_progress_dialog.h"

namespace sending {
namespace {

using platform::DialogRect;
using platform::MakeButton;
using platform::MakeEdit;

// A box's text as its 1000-byte GBK field holds it.
std::string FieldText(const QLineEdit* edit) {
  return platform::FieldText(edit, SendFaxDialog::kTextBytes);
}

// Places `dialog`, frame included, in the middle of the primary screen, keeping its size.
void CentreOnScreen(QWidget* dialog) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const QSize outer = dialog->frameGeometry().size();
  dialog->move(area.x() + (area.width() - outer.width()) / 2,
               area.y() + (area.height() - outer.height()) / 2);
}

// The folder browser: folders only, modal to the send dialog alone, so the main window stays
// usable while it is open. Returns the chosen folder or an empty text. The browser is a child
// of `owner` and goes with it if the owner is closed and deleted meanwhile (program end).
QString ChooseSaveFolder(QWidget* owner) {
  QPointer<QFileDialog> dialog =
      new QFileDialog(owner, QStringLiteral("选择保存路径"), QDir::homePath());
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setWindowModality(Qt::WindowModal);
  const int code = dialog->exec();
  if (!dialog) return {};
  const QStringList chosen = dialog->selectedFiles();
  delete dialog.data();
  if (code != QDialog::Accepted || chosen.isEmpty()) return {};
  return chosen.front();
}

// Writes a copy of `source` to `target` through a temporary file beside it, so a failed copy
// never leaves a half-written fax in place of an existing file.
bool CopyFileReplacing(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) return false;
  char buffer[64 * 1024];
  for (;;) {
    const qint64 got = in.read(buffer, sizeof buffer);
    if (got < 0) {
      out.cancelWriting();
      return false;
    }
    if (got == 0) break;
    if (out.write(buffer, got) != got) {
      out.cancelWriting();
      return false;
    }
  }
  return out.commit();
}

}  // namespace

SendFaxDialog::SendFaxDialog(const std::string& recipients, const std::string& attachment,
                             const std::string& about)
    : QDialog(nullptr), attachment_(attachment) {
  const QString aboutText = QString::fromStdString(about);
  setWindowTitle(aboutText.isEmpty() ? QStringLiteral("发送传真")
                                     : QStringLiteral("发送传真 - ") + aboutText);
  setFixedSize(DialogRect(0, 0, 316, 117).size());

  (new QLabel(QStringLiteral("接收人："), this))->setGeometry(DialogRect(9, 11, 33, 8));
  if (!aboutText.isEmpty()) {
    // The text comes from the printed document: plain text, never markup.
    about_ = new QLabel(this);
    about_->setObjectName(QStringLiteral("aboutLine"));
    about_->setTextFormat(Qt::PlainText);
    about_->setGeometry(DialogRect(46, 9, 263, 13));
    about_->setText(about_->fontMetrics().elidedText(aboutText, Qt::ElideMiddle, about_->width()));
    about_->setToolTip(aboutText);
  }
  recipients_ = MakeEdit(this, kIdRecipients, false, DialogRect(7, 24, 302, 14));
  (new QLabel(QStringLiteral("主题："), this))->setGeometry(DialogRect(9, 39, 29, 9));
  subject_ = MakeEdit(this, kIdSubject, false, DialogRect(7, 52, 302, 13));
  (new QLabel(QStringLiteral("传真正文："), this))->setGeometry(DialogRect(7, 68, 41, 8));
  body_ = MakeEdit(this, kIdBody, false, DialogRect(7, 78, 302, 14));
  coverBox_ = new QCheckBox(QStringLiteral("附加封面"), this);
  coverBox_->setObjectName(QStringLiteral("coverBox"));
  coverBox_->setToolTip(
      QStringLiteral("在传真前加一页封面：收件人、发件人、日期、页数、主题和传真正文"));
  coverBox_->setGeometry(DialogRect(250, 66, 59, 11));
  send_ = MakeButton(this, kIdSend, "发送", DialogRect(53, 96, 50, 14));
  cancel_ = MakeButton(this, kIdCancel, "取消", DialogRect(104, 96, 50, 14));
  preview_ = MakeButton(this, kIdPreview, "预览", DialogRect(155, 96, 50, 14));
  saveFax_ = MakeButton(this, kIdSaveFax, "保存传真", DialogRect(206, 96, 50, 14));
  send_->setDefault(true);

  connect(send_, &QPushButton::clicked, this, [this] { OnSend(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(preview_, &QPushButton::clicked, this, [this] { OnPreview(); });
  connect(saveFax_, &QPushButton::clicked, this, [this] { OnSaveFax(); });

  recipients_->setText(QString::fromStdString(recipients));
  recipients_->setFocus();
}

void SendFaxDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Once, when the frame is known; later showings keep where the user moved it.
  if (centred_) return;
  centred_ = true;
  CentreOnScreen(this);
}

void SendFaxDialog::OfferCleaning(bool clean, std::function<std::string(bool)> remake) {
  remake_ = std::move(remake);
  if (!cleanBox_) {
    cleanBox_ = new QCheckBox(QStringLiteral("文档增强"), this);
    cleanBox_->setObjectName(QStringLiteral("cleanBox"));
    cleanBox_->setToolTip(QStringLiteral("尚未黑白化的页面先去阴影、去斑点，再按局部阈值黑白化"));
    cleanBox_->setGeometry(DialogRect(260, 97, 52, 12));
    connect(cleanBox_, &QCheckBox::toggled, this, [this](bool on) { OnCleanChanged(on); });
  }
  const QSignalBlocker quiet(cleanBox_);
  cleanBox_->setChecked(clean);
  texts_.clean = clean;
}

void SendFaxDialog::OfferServer(const std::string& queue, bool checked) {
  texts_.serverQueue = queue;
  if (!serverBox_) {
    serverBox_ = new QCheckBox(QStringLiteral("经服务器"), this);
    serverBox_->setObjectName(QStringLiteral("serverBox"));
    serverBox_->setGeometry(DialogRect(7, 97, 45, 12));
  }
  serverBox_->setToolTip(QStringLiteral("由办公室的传真服务器（打印队列 %1）用它的账号发送")
                             .arg(QString::fromStdString(queue)));
  serverBox_->setChecked(checked);
}

void SendFaxDialog::SetButtonsEnabled(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(send_), static_cast<QWidget*>(preview_),
                           static_cast<QWidget*>(saveFax_), static_cast<QWidget*>(cleanBox_)}) {
    control->setEnabled(enabled);
  }
}

void SendFaxDialog::OnCleanChanged(bool clean) {
  if (!remake_) return;
  if (viewer_) viewer_->close();  // it shows the fax as it was
  remaking_ = true;
  SetButtonsEnabled(false);
  // The fax is made again off the UI thread; the dialog stays responsive (取消 works).
  // The outcome crosses threads under its own lock: Qt's queued finished signal orders the
  // two, but not in a way ThreadSanitizer can see.
  struct Outcome {
    std::mutex lock;
    std::string error;
  };
  auto outcome = std::make_shared<Outcome>();
  QThread* worker = QThread::create([remake = remake_, clean, outcome] {
    std::string error = remake(clean);
    std::lock_guard<std::mutex> hold(outcome->lock);
    outcome->error = std::move(error);
  });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  connect(worker, &QThread::finished, this, [this, clean, outcome] {
    remaking_ = false;
    SetButtonsEnabled(true);
    std::string error;
    {
      std::lock_guard<std::mutex> hold(outcome->lock);
      error = outcome->error;
    }
    if (error.empty()) {
      texts_.clean = clean;
      return;
    }
    const QSignalBlocker quiet(cleanBox_);
    cleanBox_->setChecked(!clean);
    platform::ShowMessage("传真生成失败：" + error, "提示");
  });
  worker->start();
}

void SendFaxDialog::SetRecipientBook(RecipientBook book) {
  contacts_ = std::move(book.contacts);
  delete completer_;
  completer_ = new RecipientCompleter(recipients_, RecipientChoices(contacts_, book.used));
}

void SendFaxDialog::OnSend() {
  if (remaking_) return;  // the fax is being made again
  // Names go as their contacts' numbers, and the user sees which before anything is sent.
  // Without any contact a word is no name either: the line goes as typed, and the recipients
  // check names what it cannot send to, as it always has.
  const std::string typed = FieldText(recipients_);
  const ResolvedRecipients resolved = ResolveRecipientNames(typed, contacts_);
  if (!resolved.error.empty() && !contacts_.empty()) {
    platform::ShowMessage(resolved.error, "提示");
    recipients_->setFocus();
    return;
  }
  if (resolved.error.empty() && resolved.namesReplaced) {
    // The box holds what its field holds: a line that no longer fits would lose numbers.
    if (platform::Utf8ToGbk(resolved.shown).size() > kTextBytes) {
      platform::ShowMessage("接收人太多，换成号码后接收人一栏放不下，请分几次发送。", "提示");
      return;
    }
    recipients_->setText(QString::fromStdString(resolved.shown));
    recipients_->setFocus();
    platform::ShowMessage(
        "已把联系人的名称换成传真号码：\n" + resolved.shown + "\n请核对后再点“发送”。", "提示");
    return;
  }
  // The caller stores the recipients line in the account file; the dialog only reads.
  texts_.recipients = resolved.error.empty() ? resolved.line : typed;
  texts_.subject = FieldText(subject_);
  texts_.body = FieldText(body_);
  texts_.viaServer = serverBox_ && serverBox_->isChecked();
  texts_.cover = coverBox_->isChecked();
  done(1);
}

PageViewerDialog* SendFaxDialog::Viewer() const { return viewer_.data(); }

void SendFaxDialog::OnPreview() {
  const QString path = QString::fromStdString(attachment_);
  if (!QFileInfo(path).isFile()) {
    platform::ShowMessage("传真文件不存在", "提示");
    return;
  }
  // One viewer per dialog; it closes with the dialog, before the document may be removed.
  if (!viewer_) {
    viewer_ = new PageViewerDialog(attachment_, this);
    viewer_->show();
  }
  viewer_->raise();
  viewer_->activateWindow();
}

void SendFaxDialog::OnSaveFax() {
  QPointer<SendFaxDialog> self(this);
  const QString folder = ChooseSaveFolder(this);
  if (!self || folder.isEmpty()) return;  // gone with its owner, or nothing chosen
  const bool saved = CopyFaxToFolder(attachment_, folder.toStdString());
  platform::ShowMessage(saved ? "保存成功！" : "保存失败！", "提示");
}

bool CopyFaxToFolder(const std::string& attachment, const std::string& folder) {
  const QFileInfo source(QString::fromStdString(attachment));
  if (!source.isFile()) return false;
  const QString target = QDir(QString::fromStdString(folder)).filePath(source.fileName());
  const QFileInfo targetInfo(target);
  // Copying a file onto itself would empty it; it is already where the user wants it.
  if (targetInfo.exists() && targetInfo.canonicalFilePath() == source.canonicalFilePath()) {
    return true;
  }
  return CopyFileReplacing(source.filePath(), target);
}

namespace {

// Shows the send dialog on the UI thread and waits for it; the texts go back to the caller
// only after the dialog has finished, through the wait's own synchronisation.
int RunSendFaxDialog(SendDialogTexts& texts, const std::string& attachment) {
  auto answer = std::make_shared<SendDialogTexts>();
  const std::string offered = texts.recipients;
  const std::string subject = texts.subject;
  const std::string body = texts.body;
  const std::string about = texts.about;
  const bool clean = texts.clean;
  const bool cover = texts.cover;
  const auto remake = texts.remake;
  // Read here, on the submitting thread: the UI thread never waits for the log's file.
  std::string bookError;
  RecipientBook book = ReadRecipientBook(DefaultSendLogPath(), bookError);
  if (!bookError.empty()) {
    std::fprintf(stderr, "varnel: the address book: %s\n", bookError.c_str());
  }
  if (!book.notice.empty()) platform::ShowMessage(book.notice, "提示");
  const std::string serverQueue = texts.serverQueue;
  const bool viaServer = texts.viaServer;
  const int result =
      platform::RunUnownedDialog([offered, subject, body, attachment, about, clean, cover, remake,
                                  serverQueue, viaServer, answer, book]() -> QDialog* {
        auto* dialog = new SendFaxDialog(offered, attachment, about);
        dialog->SetRecipientBook(book);
        // A resend offers the first send's texts.
        dialog->SubjectEdit()->setText(QString::fromStdString(subject));
        dialog->BodyEdit()->setText(QString::fromStdString(body));
        if (remake) dialog->OfferCleaning(clean, remake);
        if (!serverQueue.empty()) dialog->OfferServer(serverQueue, viaServer);
        dialog->CoverBox()->setChecked(cover);
        // Connected before the runner's own handler, so the texts are taken before it wakes the
        // caller.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int code) {
          if (code == 1) *answer = dialog->Texts();
        });
        return dialog;
      });
  if (result != 1) return 0;
  answer->remake = texts.remake;
  texts = *answer;
  return 1;
}

// Set at the program's end: from then on the send dialog is not shown (a submission asking
// for it sends nothing) and progress is not drawn, so no worker waits for a window that nobody
// will answer.
std::atomic<bool>& UiEnded() {
  static std::atomic<bool> ended{false};
  return ended;
}

}  // namespace

SubmitInterface SendFaxUi() {
  UiEnded() = false;
  SendProgressHandler progress = MakeSendProgressHandler();
  SendRetryHandler retry = MakeSendRetryHandler();
  return SubmitInterface{[](SendDialogTexts& texts, const std::string& attachment) {
                           return UiEnded() ? 0 : RunSendFaxDialog(texts, attachment);
                         },
                         [progress](int index, int count, const std::string& recipient) {
                           if (!UiEnded()) progress(index, count, recipient);
                         },
                         [retry](const RetryNotice& notice) {
                           if (!UiEnded()) retry(notice);
                         }};
}

void EndSendFaxUi() {
  UiEnded() = true;
  // Nobody is left to see a retry: the recipients waiting for one end as interrupted.
  CancelPendingRetries();
  CloseSendProgress();
}

}  // namespace sending
