// The send dialog on the offscreen platform: its controls, the texts it hands back, and the
// preview and save buttons, driven as a user would (the real folder dialog included).
#include "sending/send_fax_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "send_fax_dialog_fixture.h"
#include "sending/page_viewer_dialog.h"
#include "support/fax_pages.h"

namespace {

using sending::SendFaxDialog;

// Receives the URLs the dialog asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // setUrlHandler finds this method by name at run time, so it must stay a slot with a single QUrl
  // parameter. Renaming it means changing the string passed to setUrlHandler too.
  void Open(const QUrl& url) { urls.append(url); }
};

// Answers the folder dialog as soon as it shows: `choose` gets it and accepts or rejects it.
// Records whether a folder dialog was seen at all.
class FolderDialogAnswer {
 public:
  // Create the answer before clicking the save button. The click returns only after the folder
  // dialog has closed, so the choice has to come from a timer that fires inside that dialog's
  // event loop, polling every 10 ms.
  explicit FolderDialogAnswer(std::function<void(QFileDialog*)> choose) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, choose] {
      QFileDialog* dialog = sendtest::VisibleTopLevel<QFileDialog>();
      // Until the folder dialog is visible, a tick does nothing and the next one looks again.
      if (!dialog) return;
      // Stopped before `choose` runs, so a later tick cannot answer the same dialog twice. One
      // object therefore answers one dialog, and each further save needs a new one.
      timer_.stop();
      seen = true;
      // The properties are copied while the dialog is still open, because `choose` closes it and
      // the tests look at them only afterwards.
      title = dialog->windowTitle();
      directoriesOnly = dialog->fileMode() == QFileDialog::Directory &&
                        dialog->testOption(QFileDialog::ShowDirsOnly);
      modality = dialog->windowModality();
      owner = dialog->parentWidget();
      choose(dialog);
    });
    timer_.start();
  }
  // While this is false the fields below hold just their defaults, so tests assert it before they
  // trust the rest.
  bool seen = false;
  QString title;
  bool directoriesOnly = false;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* owner = nullptr;

 private:
  // The connected lambda captures `this`. As a member, the timer dies with the object and takes
  // the connection along, so no tick can reach a destroyed answer.
  QTimer timer_;
};

void ChooseFolder(QFileDialog* dialog, const std::string& folder) {
  dialog->setDirectory(QString::fromStdString(folder));
  // QFileDialog declares accept() protected while QDialog has it public. The cast gets past the
  // access check, and since the call is virtual, QFileDialog's own version still runs. With no
  // entry selected, a dialog in directory mode returns the directory set above.
  static_cast<QDialog*>(dialog)->accept();  // the dialog's own Choose path
}

class SendFaxDialogTest : public sendtest::SendUiTest {};

TEST_F(SendFaxDialogTest, ControlsHaveTheTemplatesTextsIdsAndPlaces) {
  SendFaxDialog dialog("13800000000", attachment_);
  EXPECT_EQ(dialog.windowTitle(), "发送传真");
  // 316 x 1.5 = 474 exactly, and 117 x 1.625 = 190.125, which becomes 190.
  EXPECT_EQ(dialog.size(), QSize(474, 190));  // 316 x 117 dialog units
  EXPECT_EQ(dialog.parentWidget(), nullptr);

  struct Control {
    int id;
    const char* text;  // buttons only
    QRect rect;        // pixels: dialog units x 1.5, y 1.625
  };
  const Control edits[] = {
      {1007, nullptr, QRect(10, 39, 453, 22)},
      {1005, nullptr, QRect(10, 84, 453, 21)},
      {1008, nullptr, QRect(10, 126, 453, 22)},
  };
  for (const Control& c : edits) {
    // Controls are looked up by object name, "control" plus the id, so 1007 is "control1007".
    // Renaming a control in the dialog breaks this lookup.
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("control%1").arg(c.id));
    ASSERT_NE(edit, nullptr) << c.id;
    EXPECT_EQ(edit->geometry(), c.rect) << c.id;
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal) << c.id;
  }
  const Control buttons[] = {
      {1, "发送", QRect(79, 156, 75, 22)},
      {2, "取消", QRect(156, 156, 75, 22)},
      {1006, "预览", QRect(232, 156, 75, 22)},
      {1010, "保存传真", QRect(309, 156, 75, 22)},
  };
  for (const Control& c : buttons) {
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("control%1").arg(c.id));
    ASSERT_NE(button, nullptr) << c.id;
    EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(button->geometry(), c.rect) << c.id;
    // Exactly one button, id 1, may be the default, since that is the one Enter presses.
    EXPECT_EQ(button->isDefault(), c.id == 1) << c.id;
  }
  QStringList labels;
  for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  // The whole list is compared, so an extra label fails here too, as does a change in the order in
  // which the labels are created.
  EXPECT_EQ(labels, (QStringList{"接收人：", "主题：", "传真正文："}));
}

// 附加封面 stands on the free line of "传真正文：", clear of every other control, and what it
// was left as goes out with the texts.
TEST_F(SendFaxDialogTest, CoverBoxIsReadWithTheTexts) {
  // Both states are tried, so a value that ignores the box fails one of the rounds.
  for (bool cover : {false, true}) {
    SendFaxDialog dialog("0101", attachment_);
    QCheckBox* box = dialog.CoverBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("附加封面"));
    EXPECT_FALSE(box->isChecked());
    for (QWidget* other : dialog.findChildren<QWidget*>()) {
      // Geometry is relative to the parent widget, so only direct children of the dialog can be
      // compared with the box. Widgets nested deeper use other coordinates.
      if (other != box && other->parentWidget() == &dialog) {
        EXPECT_FALSE(box->geometry().intersects(other->geometry()))
            << other->objectName().toStdString();
      }
    }
    box->setChecked(cover);
    dialog.show();
    dialog.SendButton()->click();
    EXPECT_EQ(dialog.Texts().cover, cover);
  }
}

TEST_F(SendFaxDialogTest, OpensCentredWithTheOfferedLineAndEmptyTexts) {
  SendFaxDialog dialog("13800000000, alice@example.org", attachment_);
  dialog.show();
  EXPECT_EQ(dialog.RecipientsEdit()->text(), "13800000000, alice@example.org");
  EXPECT_EQ(dialog.SubjectEdit()->text(), "");
  EXPECT_EQ(dialog.BodyEdit()->text(), "");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // One pixel of slack covers integer rounding: a centre between two pixels has to fall to one
  // side.
  EXPECT_LE((dialog.frameGeometry().center() - screen.center()).manhattanLength(), 1)
      << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
  EXPECT_EQ(dialog.size(), QSize(474, 190));
}

TEST_F(SendFaxDialogTest, SendHandsBackTheThreeTextsAndEndsWithOne) {
  // 发送 by the button and by Enter in a box (it is the default button).
  for (bool byEnter : {false, true}) {
    SendFaxDialog dialog("1", attachment_);
    dialog.show();
    dialog.RecipientsEdit()->setText("010-1234 5678,bob@example.org");
    dialog.SubjectEdit()->setText("合同 第2页");
    dialog.BodyEdit()->setText("请查收。");
    if (byEnter) {
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      // A line edit does not consume Return, so the event travels up to the dialog, which clicks
      // its default button. Sending it to the subject box checks that whole path.
      QApplication::sendEvent(dialog.SubjectEdit(), &enter);
    } else {
      dialog.SendButton()->click();
    }
    EXPECT_FALSE(dialog.isVisible()) << byEnter;
    // 1 is QDialog::Accepted, and the cancelling test below expects 0, QDialog::Rejected.
    EXPECT_EQ(dialog.result(), 1) << byEnter;
    EXPECT_EQ(dialog.Texts().recipients, "010-1234 5678,bob@example.org");
    EXPECT_EQ(dialog.Texts().subject, "合同 第2页");
    EXPECT_EQ(dialog.Texts().body, "请查收。");
  }
  // The recorder is not cleared between the rounds, so this covers both ways of sending.
  EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(SendFaxDialogTest, EachTextIsCutTo999BytesAsItsGbkFieldHoldsIt) {
  struct Case {
    QString typed;
    QString kept;
  };
  // With 600 characters the text is over the limit in either encoding, but the cut differs: 499
  // characters fit when counted in GBK, while 999 / 3 = 333 would fit in UTF-8. Counting the wrong
  // bytes therefore fails the test.
  const QString han(600, QChar(0x5F20));  // 张: two bytes in GBK, three in UTF-8
  const Case cases[] = {
      {QString(1200, 'a'), QString(999, 'a')},
      {QString(999, 'b'), QString(999, 'b')},
      {han, han.left(499)},              // 998 bytes; one more would take 1000
      {"a" + han, "a" + han.left(499)},  // 999 bytes exactly
  };
  for (const Case& c : cases) {
    SendFaxDialog dialog("", attachment_);
    dialog.show();
    for (QLineEdit* edit : {dialog.RecipientsEdit(), dialog.SubjectEdit(), dialog.BodyEdit()}) {
      // Makes room for the 1200 characters, so that no length limit on the box shortens the input
      // first. What is tested is the cut made when the texts are handed back.
      edit->setMaxLength(32767);
      edit->setText(c.typed);
    }
    dialog.SendButton()->click();
    EXPECT_EQ(QString::fromStdString(dialog.Texts().recipients), c.kept);
    EXPECT_EQ(QString::fromStdString(dialog.Texts().subject), c.kept);
    EXPECT_EQ(QString::fromStdString(dialog.Texts().body), c.kept);
  }
}

TEST_F(SendFaxDialogTest, CancelEscapeAndCloseBoxEndWithZeroAndHandBackNothing) {
  enum class Way { Button, Escape, CloseBox };
  for (Way way : {Way::Button, Way::Escape, Way::CloseBox}) {
    SendFaxDialog dialog("13800000000", attachment_);
    dialog.show();
    dialog.RecipientsEdit()->setText("999");
    dialog.SubjectEdit()->setText("not sent");
    if (way == Way::Button) {
      dialog.CancelButton()->click();
    } else if (way == Way::Escape) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // Sent to the dialog itself, where QDialog turns Escape into a reject.
      QApplication::sendEvent(&dialog, &escape);
    } else {
      dialog.close();
    }
    EXPECT_FALSE(dialog.isVisible()) << static_cast<int>(way);
    EXPECT_EQ(dialog.result(), 0) << static_cast<int>(way);
    // Neither the offered number nor the typed "999" may come back after cancelling.
    EXPECT_EQ(dialog.Texts().recipients, "") << static_cast<int>(way);
    EXPECT_EQ(dialog.Texts().subject, "") << static_cast<int>(way);
  }
  EXPECT_EQ(sendtest::ReadBytes(attachment_), faxBytes_);
}

TEST_F(SendFaxDialogTest, PreviewShowsTheFaxInTheProgramsOwnViewerAndTheDialogStaysUsable) {
  // The desktop's viewer for a TIFF may be this program: it must never be asked.
  UrlCatcher catcher;
  // The handler applies to the whole process and receives each file URL passed to
  // QDesktopServices, so an empty list later shows that the desktop was not asked.
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  const std::string fax = Path("job7.ps.tiff");
  ASSERT_TRUE(test_support::WriteFaxPages(fax, {.pages = 2, .width = 400, .height = 560}));
  // Allocated on the heap so the test can choose the moment of deletion and then check what became
  // of the viewer.
  auto* dialog = new SendFaxDialog("1", fax);
  dialog->show();
  dialog->PreviewButton()->click();
  // A QPointer turns null when its object is destroyed, which makes the last check of this test
  // possible without touching freed memory.
  QPointer<sending::PageViewerDialog> viewer = dialog->Viewer();
  ASSERT_NE(viewer, nullptr);
  dialog->PreviewButton()->click();
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_TRUE(catcher.urls.isEmpty());
  EXPECT_EQ(dialog->Viewer(), viewer.data()) << "a second 预览 shows the same viewer";
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->PageCount(), 2);
  EXPECT_FALSE(viewer->Shown().isNull());
  EXPECT_TRUE(viewer->isWindow());
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "the viewer blocks nothing";
  EXPECT_TRUE(messages_.Texts().empty());

  // The dialog still answers, and its viewer goes with it (before the fax may be removed).
  dialog->RecipientsEdit()->setText("01012345678");
  // A plain click() triggers a button even while another window is modal, so it could not show
  // that the dialog still takes input.
  sendtest::ClickThroughWindowSystem(dialog->SendButton());
  EXPECT_EQ(dialog->result(), 1);
  EXPECT_EQ(dialog->Texts().recipients, "01012345678");
  delete dialog;
  EXPECT_TRUE(viewer.isNull());
}

TEST_F(SendFaxDialogTest, PreviewOfAMissingFaxSaysSoAndTheDialogStays) {
  SendFaxDialog dialog("1", Path("gone.tif"));
  dialog.show();
  dialog.PreviewButton()->click();
  // Fatal on a mismatch, because the next lines index the first message.
  ASSERT_EQ(messages_.Texts(), std::vector<std::string>{"传真文件不存在"});
  EXPECT_EQ(messages_.Messages()[0].caption, "提示");
  EXPECT_FALSE(messages_.Messages()[0].owned);
  EXPECT_EQ(dialog.Viewer(), nullptr);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SendFaxDialogTest, APrintJobsDialogSaysWhatIsSentWithoutMovingAControl) {
  // Markup in a printed document's title is shown as typed, never interpreted.
  const std::string about = "打印任务“<b>季度报告</b>”：job7.ps，共 3 页";
  // The dialog without a job line is the reference: its size and the place of its controls are
  // what the other one must match.
  SendFaxDialog plain("1", attachment_);
  SendFaxDialog job("1", attachment_, about);
  EXPECT_EQ(plain.windowTitle(), "发送传真");
  EXPECT_EQ(plain.AboutLabel(), nullptr);
  EXPECT_EQ(job.windowTitle(), QString::fromStdString("发送传真 - " + about));
  QLabel* line = job.AboutLabel();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->textFormat(), Qt::PlainText);
  EXPECT_EQ(line->text(), QString::fromStdString(about));
  EXPECT_EQ(line->toolTip(), QString::fromStdString(about));
  EXPECT_EQ(job.size(), plain.size());
  // Above the recipients box, clear of every other control, which all keep their places.
  EXPECT_LE(line->geometry().bottom(), job.RecipientsEdit()->geometry().top());
  const QList<QWidget*> controls = plain.findChildren<QWidget*>();
  for (QWidget* control : controls) {
    // Unnamed widgets other than labels have nothing to identify them by, so they are left out of
    // the comparison.
    if (control->objectName().isEmpty() && !qobject_cast<QLabel*>(control)) continue;
    QWidget* same = nullptr;
    for (QWidget* other : job.findChildren<QWidget*>()) {
      // A counterpart has the same exact class and object name. Labels must also agree in text,
      // which keeps the job line from being taken for one of the fixed labels.
      if (other->metaObject() == control->metaObject() &&
          other->objectName() == control->objectName() &&
          (!qobject_cast<QLabel*>(other) ||
           qobject_cast<QLabel*>(other)->text() == qobject_cast<QLabel*>(control)->text())) {
        same = other;
      }
    }
    ASSERT_NE(same, nullptr) << control->objectName().toStdString();
    EXPECT_EQ(same->geometry(), control->geometry()) << control->objectName().toStdString();
    EXPECT_FALSE(same->geometry().intersects(line->geometry()))
        << control->objectName().toStdString();
  }
}

TEST_F(SendFaxDialogTest, ALongJobLineIsShortenedInTheMiddleAndWhollyInItsTip) {
  // 300 wide letters cannot fit in a dialog 474 pixels across, so the line has to be shortened.
  const std::string about = "打印任务“" + std::string(300, 'W') + "”：job7.ps，共 12 页";
  SendFaxDialog job("1", attachment_, about);
  QLabel* line = job.AboutLabel();
  ASSERT_NE(line, nullptr);
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
  // The page count at the end must survive, which rules out simply cutting off the right side.
  EXPECT_TRUE(line->text().endsWith(QStringLiteral("共 12 页"))) << line->text().toStdString();
  EXPECT_EQ(line->toolTip(), QString::fromStdString(about));
}

TEST_F(SendFaxDialogTest, SaveFaxCopiesThroughTheFolderDialogAndReplacesAnOldCopy) {
  const std::string folder = MakeFolder("chosen");
  sendtest::WriteBytes(folder + "/output.tif", "an older fax");
  SendFaxDialog dialog("1", attachment_);
  dialog.show();
  // Round 0 replaces the older file planted above; round 1 replaces the copy made by round 0, with
  // a fax that has grown since.
  for (int round = 0; round < 2; ++round) {
    // Each round expects exactly one message, so those of the round before must go.
    messages_.Clear();
    FolderDialogAnswer answer([&](QFileDialog* d) { ChooseFolder(d, folder); });
    dialog.SaveFaxButton()->click();
    ASSERT_TRUE(answer.seen) << round;
    EXPECT_EQ(answer.title, "选择保存路径");
    EXPECT_TRUE(answer.directoriesOnly);
    EXPECT_EQ(answer.owner, &dialog);
    // Modal to the send dialog only: the main window stays usable.
    EXPECT_EQ(answer.modality, Qt::WindowModal);
    EXPECT_EQ(sendtest::ReadBytes(folder + "/output.tif"), faxBytes_) << round;
    ASSERT_EQ(messages_.Texts(), std::vector<std::string>{"保存成功！"}) << round;
    EXPECT_EQ(messages_.Messages()[0].caption, "提示");
    EXPECT_FALSE(messages_.Messages()[0].owned);
    EXPECT_TRUE(dialog.isVisible());
    // A second save over the first copy, after the fax changed.
    faxBytes_ += "more pages";
    sendtest::WriteBytes(attachment_, faxBytes_);
  }
}

TEST_F(SendFaxDialogTest, SaveFaxOverADirectoryOfTheSameNameFailsAndKeepsIt) {
  const std::string folder = MakeFolder("chosen");
  // The directory is given content because a non-empty one cannot be removed or replaced by a
  // plain file operation, so the copy has to fail.
  MakeFolder("chosen/output.tif/inside");
  SendFaxDialog dialog("1", attachment_);
  dialog.show();
  FolderDialogAnswer answer([&](QFileDialog* d) { ChooseFolder(d, folder); });
  dialog.SaveFaxButton()->click();
  ASSERT_TRUE(answer.seen);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"保存失败！"});
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/output.tif/inside"));
  EXPECT_TRUE(dialog.isVisible());

  // The dialog stays for another try, which works once the way is clear.
  std::filesystem::remove_all(folder + "/output.tif");
  messages_.Clear();
  // The first answer stopped its timer once it had replied, so the second dialog needs its own.
  FolderDialogAnswer again([&](QFileDialog* d) { ChooseFolder(d, folder); });
  dialog.SaveFaxButton()->click();
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"保存成功！"});
  EXPECT_EQ(sendtest::ReadBytes(folder + "/output.tif"), faxBytes_);
}

TEST_F(SendFaxDialogTest, CancelledFolderDialogCopiesNothingAndSaysNothing) {
  SendFaxDialog dialog("1", attachment_);
  dialog.show();
  FolderDialogAnswer answer([](QFileDialog* d) { d->reject(); });
  dialog.SaveFaxButton()->click();
  ASSERT_TRUE(answer.seen);
  // Backing out of the folder choice is no failure, so neither the success nor the failure text
  // appears.
  EXPECT_TRUE(messages_.Texts().empty());
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SendFaxDialogTest, CopyFaxToFolderCases) {
  const std::string target = MakeFolder("target");
  struct Case {
    const char* what;
    std::string attachment;
    std::string folder;
    bool ok;
  };
  const Case cases[] = {
      {"folder that does not exist", attachment_, Path("missing/deeper"), false},
      {"fax that does not exist", Path("gone.tif"), target, false},
      {"fax's own folder", attachment_, dir_.path().toStdString(), true},
      {"fax's own folder, trailing slash", attachment_, dir_.path().toStdString() + "/", true},
      {"folder with trailing slash", attachment_, target + "/", true},
  };
  for (const Case& c : cases) {
    // Each case starts without a copy in the target. Removing a file that is not there is no
    // error.
    std::filesystem::remove(target + "/output.tif");
    EXPECT_EQ(sending::CopyFaxToFolder(c.attachment, c.folder), c.ok) << c.what;
    // The fax itself is never emptied, whatever the target.
    EXPECT_EQ(sendtest::ReadBytes(attachment_), faxBytes_) << c.what;
  }
  // The removal before each case means this copy can only come from the last one, the target with
  // a trailing slash.
  EXPECT_EQ(sendtest::ReadBytes(target + "/output.tif"), faxBytes_);
  // A missing folder is reported as a failure and not created on the way, not even its first
  // level.
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

}  // namespace

#include "send_fax_dialog_test.moc"
