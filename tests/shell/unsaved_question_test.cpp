// "是否保存修改？" before changes would be lost: each of its three answers.
#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest/QTest>
#include <filesystem>
#include <mutex>

#include "editing/edit_history.h"
#include "files/document_pages.h"
#include "files/image_file_dialog.h"
#include "files/image_files.h"
#include "resources/command_ids.h"
#include "shell/shell_fixture.h"

namespace {

// Tests the question asked before unsaved changes are lost, both through close() and by calling
// ConfirmDiscardChanges() directly. The helper builds a document whose second page has an edit in
// its history but not on disk. Each test that expects the question lines up its answer first,
// because the call that asks does not return until the dialog is answered.
class UnsavedQuestionTest : public ShellTest {
 protected:
  // Two pages, the second one edited and not saved.
  void OpenEditedDocument() {
    const QString a = MakeColourPicture(folder_, "a.png", Qt::blue);
    const QString b = MakeColourPicture(folder_, "b.png", Qt::red);
    ASSERT_TRUE(files::OpenImageFile(State(), a.toStdString()));
    ASSERT_EQ(files::InsertPageFiles(State(), 1, {b.toStdString()}), 1);
    ASSERT_TRUE(files::ShowPage(State(), 1));
    cv::Mat edited;
    {
      std::lock_guard<std::mutex> hold(State().PageLock);
      // A deep copy, so the fill below leaves the shown page alone and the lock can be released
      // before the step is recorded.
      edited = std::as_const(State().PageImage).Image().clone();
    }
    edited.setTo(cv::Scalar(0, 255, 0));
    State().History->RecordStep(edited, State().CurrentFilePath);
    ASSERT_TRUE(files::HasUnsavedPages(State()));
  }
};

TEST_F(UnsavedQuestionTest, NothingIsAskedWithoutChanges) {
  shell::MainWindow& w = Window();
  ASSERT_TRUE(
      files::OpenImageFile(State(), MakeColourPicture(folder_, "a.png", Qt::blue).toStdString()));
  // No answer is lined up: an unedited document goes straight on.
  EXPECT_TRUE(w.ConfirmDiscardChanges());
}

TEST_F(UnsavedQuestionTest, CancelKeepsTheWindowAndTheChanges) {
  shell::MainWindow& w = Window();
  w.show();
  OpenEditedDocument();
  QString asked;
  AnswerQuestion(QString::fromUtf8("取消"), &asked);
  // close() returns false when the window refuses the close event.
  EXPECT_FALSE(w.close());
  EXPECT_EQ(asked, QString::fromUtf8("是否保存修改？"));
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(files::HasUnsavedPages(State()));
}

TEST_F(UnsavedQuestionTest, DontSaveGoesOnAndDropsTheChanges) {
  shell::MainWindow& w = Window();
  OpenEditedDocument();
  QString asked;
  AnswerQuestion(QString::fromUtf8("不保存"), &asked);
  EXPECT_TRUE(w.ConfirmDiscardChanges());
  EXPECT_EQ(asked, QString::fromUtf8("是否保存修改？"));
}

TEST_F(UnsavedQuestionTest, SaveWritesTheDocumentBeforeGoingOn) {
  shell::MainWindow& w = Window();
  OpenEditedDocument();
  const std::string saved = folder_.filePath("document.pdf").toStdString();
  QString asked;
  AnswerQuestion(QString::fromUtf8("保存"), &asked);
  // Then the document's save dialog: the name typed, accepted.
  QTimer::singleShot(300, [saved] {
    // Watching starts 300 ms later, from within the running dialog loop, so that the question box
    // is not taken for the save dialog.
    WhenModalAppears([saved](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(saved));
      // QFileDialog::accept() is protected but public in QDialog. The call is virtual, so the file
      // dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();
    });
  });
  // Returns only after both dialogs have been answered.
  EXPECT_TRUE(w.ConfirmDiscardChanges());
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(files::HasUnsavedPages(State()));
}

}  // namespace
