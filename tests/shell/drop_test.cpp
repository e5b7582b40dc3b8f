// Files dropped on the window.
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <mutex>

#include "resources/command_ids.h"
#include "shell/page_strip.h"
#include "shell/shell_fixture.h"

namespace {

// Plays a drag the way Qt delivers it: the enter event first, and the drop only if the window
// accepted the enter. Both events merely point to data, which lives long enough because sendEvent
// returns after the event was handled.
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
  const QString path = MakeColourPicture(folder_, "page.png", Qt::blue);
  Drop(w, {path});
  // MakeColourPicture makes its pictures 120 pixels wide.
  EXPECT_EQ(PageWidth(State()), 120);
  EXPECT_EQ(State().CurrentFilePath, path.toStdString());
}

TEST_F(ShellTest, DroppingSeveralFilesAppendsThemAsPages) {
  shell::MainWindow& w = Window();
  w.show();
  MessageRecorder messages;
  const QString first = MakeColourPicture(folder_, "a.png", Qt::blue);
  Drop(w, {first, MakeColourPicture(folder_, "b.png", Qt::red)});
  EXPECT_EQ(State().Pages.Count(), 2);
  EXPECT_EQ(State().CurrentFilePath, first.toStdString()) << "the first page is shown";
  EXPECT_TRUE(w.Strip()->isVisible());
  EXPECT_EQ(w.Strip()->count(), 2);
  // Only the beginning is compared, because the label may say more while thumbnails are still
  // being made. Once none is pending, the text has to match exactly.
  EXPECT_TRUE(w.PageLabel()->text().startsWith(QString::fromUtf8("第 1/2 页")));
  ASSERT_TRUE(ProcessUntil([&] { return w.Strip()->PendingThumbnails() == 0; }));
  EXPECT_EQ(w.PageLabel()->text(), QString::fromUtf8("第 1/2 页")) << "every thumbnail made";
  EXPECT_FALSE(w.Strip()->item(1)->icon().isNull());

  Drop(w, {MakeColourPicture(folder_, "c.png", Qt::green),
           MakeColourPicture(folder_, "d.png", Qt::red)});
  // 2 pages plus 2 more. The page on show stays the first one, so a second drop does not move the
  // user.
  EXPECT_EQ(State().Pages.Count(), 4) << "appended to the document";
  EXPECT_EQ(State().CurrentFilePath, first.toStdString());
  w.Dispatch(cmd::NextPage);
  // One step on from page 1 of 4, which shows that the new total has reached the label.
  EXPECT_TRUE(w.PageLabel()->text().startsWith(QString::fromUtf8("第 2/4 页")));
  // Covers both drops and the page change, as the recorder was created before them.
  EXPECT_TRUE(messages.Texts().empty());
}
