#pragma once
#include <QDialog>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <string>

#include "sending/contacts.h"
#include "sending/submit_fax.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sending {

class PageViewerDialog;
class RecipientCompleter;

// The send dialog (template 131): recipients, subject and body of a fax, with buttons to
// preview the fax document and to save a copy of it. It has no owner window. "发送" ends it
// with 1 and the texts read from the boxes; "取消", Escape and the close box end it with 0.
// Controls carry the object name "control<id>". 预览 shows the document in the program's own
// page viewer (the desktop's viewer for a TIFF may be this program itself).
// What is being sent, when the caller says (a print job), stands in the caption and on the
// free line right of "接收人：", above the recipients box, so no control moves.
class SendFaxDialog : public QDialog {
 public:
  static constexpr int kIdSend = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdSubject = 1005;
  static constexpr int kIdPreview = 1006;
  static constexpr int kIdRecipients = 1007;
  static constexpr int kIdBody = 1008;
  static constexpr int kIdSaveFax = 1010;
  // Each text is kept in a 1000-byte field in GBK: at most 999 bytes of it are read.
  static constexpr size_t kTextBytes = 999;

  // `recipients` is the line offered in box 1007; `attachment` the fax document that the
  // preview and save buttons work on; `about` what is being sent ("" shows nothing).
  SendFaxDialog(const std::string& recipients, const std::string& attachment,
                const std::string& about = {});

  // What "发送" read from the boxes (empty before).
  const SendDialogTexts& Texts() const { return texts_; }

  // Shows the check box "文档增强" right of the buttons, ticked as `clean`. Changing it runs
  // `remake` with the new state on a thread of its own while the buttons and the box wait
  // (an open preview closes: it shows the fax as it was); when `remake` fails the box goes back
  // and its reason is shown.
  void OfferCleaning(bool clean, std::function<std::string(bool clean)> remake);
  QCheckBox* CleanBox() const { return cleanBox_; }  // nullptr unless offered

  // Offers the office fax server's queue as the way out: the check box "经服务器" left of the
  // buttons, ticked as `checked`; "发送" then says in Texts().viaServer whether it was ticked.
  void OfferServer(const std::string& queue, bool checked);
  QCheckBox* ServerBox() const { return serverBox_; }  // nullptr unless offered
  // The check box "附加封面" on the line of "传真正文：": a cover page goes before the fax.
  QCheckBox* CoverBox() const { return coverBox_; }
  bool Remaking() const { return remaking_; }

  // The contacts and the recipients used before: the recipients box completes from them, and
  // "发送" replaces a contact's name typed alone by its number, shown in the box, before the
  // fax goes (a second "发送" sends it); an unknown or ambiguous name is refused, naming it
  // (without any contact the line goes as typed to the recipients check, which names it).
  void SetRecipientBook(RecipientBook book);
  RecipientCompleter* Completer() const { return completer_; }  // nullptr before a book

  QLineEdit* RecipientsEdit() const { return recipients_; }
  QLineEdit* SubjectEdit() const { return subject_; }
  QLineEdit* BodyEdit() const { return body_; }
  QPushButton* SendButton() const { return send_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* PreviewButton() const { return preview_; }
  QPushButton* SaveFaxButton() const { return saveFax_; }
  QLabel* AboutLabel() const { return about_; }  // nullptr without `about`
  PageViewerDialog* Viewer() const;              // the open preview, or nullptr

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnSend();
  void OnPreview();
  void OnSaveFax();
  void OnCleanChanged(bool clean);
  void SetButtonsEnabled(bool enabled);

  std::string attachment_;
  bool centred_ = false;
  QCheckBox* serverBox_ = nullptr;
  SendDialogTexts texts_;
  QLineEdit* recipients_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QLineEdit* body_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* preview_ = nullptr;
  QPushButton* saveFax_ = nullptr;
  QLabel* about_ = nullptr;
  QCheckBox* cleanBox_ = nullptr;
  std::vector<Contact> contacts_;
  RecipientCompleter* completer_ = nullptr;
  QCheckBox* coverBox_ = nullptr;
  std::function<std::string(bool)> remake_;
  bool remaking_ = false;
  QPointer<PageViewerDialog> viewer_;
};

// Copies the fax document `attachment` into `folder` under its own file name, replacing a file
// of that name; an existing file stays intact when the copy fails. A folder that already holds
// the attachment counts as done. Returns false when the copy failed.
bool CopyFaxToFolder(const std::string& attachment, const std::string& folder);

// The editor's interface for SubmitFax: the send dialog, shown without owner on the UI thread
// while the submitting thread waits, and the progress window. Call on the UI thread after the
// QApplication exists.
SubmitInterface SendFaxUi();

// The program's end: the interfaces SendFaxUi gave show nothing more (a dialog asked for
// answers 0) and the progress window closes. UI thread.
void EndSendFaxUi();

}  // namespace sending
