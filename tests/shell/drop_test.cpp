// Files dropped on the window.
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <mutex>

#include "shell/shell_fixture.h"

namespace {

QString MakePicture(const QTemporaryDir& dir, const QString& name, QColor colour) {
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(colour);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(picture.save(path));
  return path;
}

void Drop(QWidget& window, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(400, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(400, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
}

int PageWidth(view::AppState& state) {
  std::lock_guard<std::mutex> guard(state.PageLock);
  return state.PageImage.Width();
}

}  // namespace

TEST_F(ShellTest, DroppingOneFileOpensIt) {
  shell::MainWindow& w = Window();
  w.show();
  const QString path = MakePicture(folder_, "page.png", Qt::blue);
  Drop(w, {path});
  EXPECT_EQ(PageWidth(State()), 120);
  EXPECT_EQ(State().CurrentFilePath, path.toStdString());
}

TEST_F(ShellTest, DroppingTwoFilesDoesNothing) {
  shell::MainWindow& w = Window();
  w.show();
  MessageRecorder messages;
  Drop(w, {MakePicture(folder_, "a.png", Qt::blue), MakePicture(folder_, "b.png", Qt::red)});
  EXPECT_FALSE(State().PageImage.HasImage());
  EXPECT_TRUE(messages.Texts().empty());
}
