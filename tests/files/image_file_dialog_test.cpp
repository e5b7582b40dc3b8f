// The open and save dialogs on the offscreen platform, driven the way a user would: pick a
// filter, type a name, accept or cancel.
#include "files/image_file_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "editing/edit_history.h"
#include "file_fixtures.h"
#include "files/image_files.h"

namespace {

// Runs `act` on the file dialog once it is shown modally.
void WhenDialogShows(std::function<void(QFileDialog*)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(dialog);
  });
}

QStringList ShownFilters(QFileDialog* dialog) {
  QStringList texts;
  auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
  if (!combo) return texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

class ImageFileDialogTest : public FilesTest {
 protected:
  void SetUp() override { files::SetImageDialogFolder(""); }
  void TearDown() override { files::SetImageDialogFolder(""); }
};

TEST_F(ImageFileDialogTest, OpenDialogShowsItsFiltersFirstSelected) {
  std::unique_ptr<QFileDialog> dialog(files::CreateOpenImageDialog(nullptr));
  const QStringList expected{"所有格式(*.*)", "静态(*.jpg)", "存储(*.png)", "位图(*bmp)",
                             "tiff(*.tif;*tiff)"};
  EXPECT_EQ(files::OpenImageFilterTexts(), expected);
  EXPECT_EQ(ShownFilters(dialog.get()), expected);
  EXPECT_EQ(files::SelectedFilterNumber(*dialog), 1);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir::homePath());
}

// The texts say "*.*" and "*.tif;*tiff"; the file list must still show every file, and both
// TIFF endings.
TEST_F(ImageFileDialogTest, OpenFiltersMatchWhatTheirTextsMean) {
  std::unique_ptr<QFileDialog> dialog(files::CreateOpenImageDialog(nullptr));
  auto* model = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->nameFilters(), QStringList{"*"});
  dialog->selectNameFilter(dialog->nameFilters().at(4));
  EXPECT_EQ(model->nameFilters(), (QStringList{"*.tiff", "*.tif"}));
  EXPECT_EQ(files::SelectedFilterNumber(*dialog), 5);
}

TEST_F(ImageFileDialogTest, SaveDialogShowsItsTitleAndFilters) {
  std::unique_ptr<QFileDialog> dialog(files::CreateSaveImageDialog(nullptr));
  const QStringList expected{"静态(*.jpg)", "存储(*.png)", "位图(*bmp)", "tiff(*.tif)"};
  EXPECT_EQ(ShownFilters(dialog.get()), expected);
  EXPECT_EQ(dialog->windowTitle(), "保存图像");
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(files::SelectedFilterNumber(*dialog), 1);
}

TEST_F(ImageFileDialogTest, SaveCommandWritesTheTypedNameWithTheChosenFilter) {
  cv::imwrite(Path("in.png"), NoisePage(30, 20));
  ASSERT_TRUE(files::OpenImageFile(state, Path("in.png")));
  files::SetImageDialogFolder(dir.path().toStdString());
  WhenDialogShows([](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().at(2));  // 位图(*bmp)
    dialog->selectFile("page");
    static_cast<QDialog*>(dialog)->accept();  // the dialog's own Save/Open path
  });
  ASSERT_TRUE(files::SaveImageCommand(nullptr, state));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("page.bmp"))));
  EXPECT_EQ(state.CurrentFilePath, Path("page.bmp"));
  EXPECT_EQ(files::ImageDialogFolder(), QDir(dir.path()).absolutePath().toStdString());
}

TEST_F(ImageFileDialogTest, OpenCommandLoadsThePickedFileAndCancelKeepsThePage) {
  cv::imwrite(Path("a.png"), NoisePage(30, 20, 4));
  cv::imwrite(Path("b.png"), NoisePage(30, 20, 5));
  files::SetImageDialogFolder(dir.path().toStdString());
  WhenDialogShows([this](QFileDialog* dialog) {
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(dir.path()).absolutePath());
    dialog->selectFile(QString::fromStdString(Path("a.png")));
    static_cast<QDialog*>(dialog)->accept();  // the dialog's own Save/Open path
  });
  ASSERT_TRUE(files::OpenImageCommand(state));
  EXPECT_EQ(state.CurrentFilePath, Path("a.png"));

  WhenDialogShows([](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_FALSE(files::OpenImageCommand(state));
  EXPECT_EQ(state.CurrentFilePath, Path("a.png"));
  EXPECT_EQ(state.History->Count(), 1);
  EXPECT_TRUE(messages.Texts().empty());
}

// The bitmap filter shows "位图(*bmp)" but lists the files ending in ".bmp" (and only those).
TEST_F(ImageFileDialogTest, BitmapFiltersMatchDotBmp) {
  for (bool save : {false, true}) {
    std::unique_ptr<QFileDialog> dialog(save ? files::CreateSaveImageDialog(nullptr)
                                             : files::CreateOpenImageDialog(nullptr));
    dialog->selectNameFilter(dialog->nameFilters().at(save ? 2 : 3));
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nameFilters(), QStringList{"*.bmp"}) << (save ? "save" : "open");
  }
}

// Type a name with an extension, then pick other filters the ways a user can (arrow keys on
// the closed list, or the opened list, picking the filter already chosen): the typed name stays.
TEST_F(ImageFileDialogTest, TypedExtensionSurvivesPickingAnotherFilter) {
  cv::imwrite(Path("in.png"), NoisePage(30, 20));
  ASSERT_TRUE(files::OpenImageFile(state, Path("in.png")));
  files::SetImageDialogFolder(dir.path().toStdString());
  QString shownAfterPicks;
  WhenDialogShows([&](QFileDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* filters = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_TRUE(name && filters);
    name->setFocus();
    QTest::keyClicks(name, "page.jpg");
    for (int i = 0; i < 3; ++i) QTest::keyClick(filters, Qt::Key_Down);  // to tiff(*.tif)
    EXPECT_EQ(filters->currentIndex(), 3);
    filters->showPopup();  // the list opens; the user picks the entry already chosen
    QTest::keyClick(filters->view(), Qt::Key_Return);
    shownAfterPicks = name->text();
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_TRUE(files::SaveImageCommand(nullptr, state));
  EXPECT_EQ(shownAfterPicks, "page.jpg");
  EXPECT_EQ(state.CurrentFilePath, Path("page.jpg"));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("page.tif"))));
}

TEST_F(ImageFileDialogTest, SaveCommandWithoutPageShowsNoDialog) {
  EXPECT_FALSE(files::SaveImageCommand(nullptr, state));  // a dialog would wait here forever
}

}  // namespace
