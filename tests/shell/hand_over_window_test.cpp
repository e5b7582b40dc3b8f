// A file handed to the running window (command line or a later start): the window comes to the
// front and opens it, after any dialog that is open.
#include <QDialog>
#include <mutex>

#include "shell/shell_fixture.h"

namespace {

std::string MakePicture(const QTemporaryDir& dir, const QString& name, int width) {
  QImage picture(width, 50, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(picture.save(path, "PNG"));
  return path.toStdString();
}

int PageWidth(view::AppState& state) {
  std::lock_guard<std::mutex> guard(state.PageLock);
  return state.PageImage.Width();
}

}  // namespace

TEST_F(ShellTest, AHandedOverFileBringsTheWindowBackFromTheTrayAndOpens) {
  shell::MainWindow& w = Window();
  w.ShowMainWindow();
  w.hide();  // as minimising into the tray leaves it
  const std::string path = MakePicture(folder_, "页 1.png", 80);
  w.OpenHandedOverFile(path);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  EXPECT_EQ(State().CurrentFilePath, path);
  EXPECT_EQ(PageWidth(State()), 80);
}

TEST_F(ShellTest, AHandedOverFileWaitsForAnOpenDialogThenOpensInOrder) {
  shell::MainWindow& w = Window();
  w.ShowMainWindow();
  QDialog dialog(&w);
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(ProcessUntil([] { return QApplication::activeModalWidget() != nullptr; }));
  const std::string first = MakePicture(folder_, "a.png", 70);
  const std::string second = MakePicture(folder_, "b.png", 60);
  w.OpenHandedOverFile(first);
  w.OpenHandedOverFile(second);
  ProcessUntil([] { return false; }, 500);
  EXPECT_FALSE(State().PageImage.HasImage()) << "opened under the dialog";
  dialog.close();
  ASSERT_TRUE(ProcessUntil([&] { return State().CurrentFilePath == second; }));
  EXPECT_EQ(PageWidth(State()), 60);
}
