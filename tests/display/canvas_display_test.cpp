// The canvas on a real X display: rulers, an open page with its handles, the status line.
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>
#include <mutex>

#include "editing/edit_history.h"
#include "files/image_files.h"
#include "shell/canvas_widget.h"
#include "shell/shell_fixture.h"

namespace {

// These tests need a real X server (./test runs them under xvfb-run). The platform must be
// chosen before the QApplication exists, hence a static initialiser.
const bool kOnX = [] {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
  qputenv("QT_QPA_PLATFORM", "xcb");
  return true;
}();

class DisplayTest : public ShellTest {
 protected:
  void SetUp() override {
    if (!kOnX || QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "no X display";
    }
    ShellTest::SetUp();
  }

  // Shows the window and waits until X has exposed it.
  shell::MainWindow& ShownWindow() {
    shell::MainWindow& w = Window();
    w.ShowMainWindow();
    EXPECT_TRUE(ProcessUntil([&] { return w.isVisible() && w.windowHandle()->isExposed(); }));
    QApplication::processEvents();
    return w;
  }

  QImage GrabCanvas(shell::MainWindow& w) {
    return w.Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

}  // namespace

TEST_F(DisplayTest, WindowShowsTheRulersBelowTheToolbar) {
  shell::MainWindow& w = ShownWindow();
  QImage canvas = GrabCanvas(w);
  const int x0 = static_cast<int>((w.Canvas()->width() - 793.7007874015748) / 2);
  // Horizontal ruler: frame from y 35 to 52, white inside, black outline.
  EXPECT_EQ(At(canvas, x0 + 3, 35), QColor(Qt::black)) << "top edge of the ruler";
  EXPECT_EQ(At(canvas, x0 + 3, 52), QColor(Qt::black)) << "bottom edge";
  EXPECT_EQ(At(canvas, x0 + 3, 38), QColor(Qt::white)) << "between ticks";
  EXPECT_EQ(At(canvas, x0, 44), QColor(Qt::black)) << "the 0 cm tick";
  // Vertical ruler left of the page, from y 54.
  EXPECT_EQ(At(canvas, x0 - 21, 100), QColor(Qt::black));
  EXPECT_EQ(At(canvas, x0 - 16, 60), QColor(Qt::white));
  // Outside the rulers: the window's grey.
  EXPECT_EQ(At(canvas, 3, 400), QColor(160, 160, 160));
  // The toolbar covers the canvas above the rulers only.
  EXPECT_LE(w.Toolbar()->geometry().bottom(), 34);
}

TEST_F(DisplayTest, AnOpenPageIsShownWithItsHandlesAndStatusLine) {
  shell::MainWindow& w = ShownWindow();
  view::AppState& state = State();
  // An A4-shaped page, one colour, opened through the open sequence.
  QImage page(420, 594, QImage::Format_RGB32);
  page.fill(QColor(200, 40, 40));
  const QString path = folder_.filePath("page.png");
  ASSERT_TRUE(page.save(path));
  ASSERT_TRUE(files::OpenImageFile(state, path.toStdString()));
  QApplication::processEvents();

  view::ViewRect view;
  {
    std::lock_guard<std::mutex> guard(state.PageLock);
    view = state.PageImage.CurrentView;
  }
  ASSERT_GT(view.Width(), 0);
  EXPECT_EQ(view.top, 55);
  QImage canvas = GrabCanvas(w);
  const int midX = (view.left + view.right) / 2;
  const int midY = std::min((view.top + view.bottom) / 2, w.Canvas()->height() - 60);
  EXPECT_EQ(At(canvas, midX, midY), QColor(200, 40, 40)) << "the page";
  // The page runs on under the status bar, which covers it.
  ASSERT_GT(view.bottom, w.StatusBarWidget()->y());
  EXPECT_NE(At(canvas, midX, w.StatusBarWidget()->y() + 2), QColor(200, 40, 40));
  // Corner handles invert what is under them: the page's top-left corner turns cyan-ish,
  // the grey just right of the top-right corner turns dark.
  EXPECT_EQ(At(canvas, view.left + 1, view.top + 1), QColor(55, 215, 215));
  EXPECT_EQ(At(canvas, view.right + 2, view.top + 2), QColor(95, 95, 95));
  EXPECT_TRUE(w.Canvas()->StatusText().startsWith(QString::fromUtf8("显示比：")))
      << w.Canvas()->StatusText().toStdString();
  auto* part = w.StatusBarWidget()->findChild<QLabel*>(QStringLiteral("statusPart0"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->text(), w.Canvas()->StatusText());
}
