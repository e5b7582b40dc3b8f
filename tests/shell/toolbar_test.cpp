// The toolbar and the status bar inside the canvas.
#include "shell/toolbar.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "shell/canvas_widget.h"
#include "shell/shell_fixture.h"

namespace {

// Checks the toolbar and status bar through a real main window: entries, commands, pictures and
// geometry. The expected table runs in step with the toolbar's action list, separators included,
// so the fixed positions 0, 5 and 10 used in later tests are positions in this table too. The
// fixture gives each test an empty current directory, so a picture strip there is one the test
// itself made. Tests that need a strip file write it before they first ask for the window.
struct Button {
  int command;  // 0: separator
  const char* tooltip;
};

// Positions matter: three of the sixteen rows are separators (2, 9 and 12), which leaves thirteen
// buttons, and so thirteen pictures in the strip.
const Button kExpected[] = {
    {32830, "打开"}, {32840, "保存"},     {0, ""},
    {32851, "撤销"}, {32852, "重做"},     {32836, "放大"},
    {32837, "缩小"}, {32860, "逆时针90"}, {32859, "顺时针90"},
    {0, ""},         {32863, "渐弱"},     {32866, "渐强"},
    {0, ""},         {32773, "设置账号"}, {32833, "退出"},
    {104, "关于"},
};

QString StripSource() { return QStringLiteral(VARNEL_SOURCE_DIR "/src/resources/toolbar.bmp"); }

// Runs the test body in a current directory of its own (the toolbar looks there first).
class ToolbarTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Saved before the assertion below: when that fails, the test body is skipped but TearDown
    // still runs and needs a valid path.
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(workDir_.isValid());
    QDir::setCurrent(workDir_.path());
  }
  void TearDown() override {
    ShellTest::TearDown();
    // The current directory belongs to the whole process. It is put back before workDir_ is
    // destroyed, which deletes the folder.
    QDir::setCurrent(previousDir_);
  }
  QTemporaryDir workDir_;
  QString previousDir_;
};

}  // namespace

TEST_F(ToolbarTest, HasTheSixteenEntriesWithTooltipsAndCommands) {
  QToolBar* bar = Window().Toolbar();
  QList<QAction*> actions = bar->actions();
  // Fatal on purpose, as the loop indexes the list up to 15.
  ASSERT_EQ(actions.size(), 16);
  for (int i = 0; i < 16; ++i) {
    const Button& expected = kExpected[i];
    if (expected.command == 0) {
      EXPECT_TRUE(actions[i]->isSeparator()) << i;
      continue;
    }
    EXPECT_EQ(actions[i]->data().toInt(), expected.command) << i;
    EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf8(expected.tooltip)) << i;
    EXPECT_TRUE(actions[i]->isEnabled()) << i;
  }
  EXPECT_FALSE(bar->isMovable());
  EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(ToolbarTest, ClickingTheLighterButtonSendsItsCommand) {
  shell::MainWindow& w = Window();
  w.show();
  std::vector<int> got;
  w.Commands().Set(32863, [&] { got.push_back(32863); });
  QAction* lighter = w.Toolbar()->actions()[10];
  // Clicking the widget rather than triggering the action also covers the link from button to
  // action to command.
  auto* button = qobject_cast<QToolButton*>(w.Toolbar()->widgetForAction(lighter));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(), QString::fromUtf8("渐弱"));
  button->click();
  EXPECT_EQ(got, std::vector<int>{32863});
}

TEST_F(ToolbarTest, PicturesComeFromTheStripInTheProgramFolder) {
  ASSERT_TRUE(QFile::copy(StripSource(), folder_.filePath("toolbar.bmp")));
  QImage strip(StripSource());
  QToolBar* bar = Window().Toolbar();
  // Counts buttons only, so it falls behind the action position after each separator: action 3
  // shows picture 2, cut from x = 54.
  int picture = 0;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    ASSERT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
    // Both images are brought to RGB32, so that a different pixel format or alpha channel does not
    // make equal pictures compare unequal.
    QImage shown = a->icon().pixmap(QSize(27, 23)).toImage().convertToFormat(QImage::Format_RGB32);
    QImage cut = strip.copy(picture * 27, 0, 27, 23).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, cut) << "picture " << picture;
    ++picture;
  }
  // Guards against a loop that compared too little: 16 entries less 3 separators.
  EXPECT_EQ(picture, 13);
}

TEST_F(ToolbarTest, TheCurrentDirectoryWinsOverTheProgramFolder) {
  ASSERT_TRUE(QFile::copy(StripSource(), folder_.filePath("toolbar.bmp")));
  // A plain red strip in the current directory.
  QImage red(351, 23, QImage::Format_RGB888);
  // The red strip has the full size of thirteen 27-pixel pictures, 351 x 23.
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(workDir_.filePath("toolbar.bmp"), "BMP"));
  QAction* open = Window().Toolbar()->actions()[0];
  QImage shown = open->icon().pixmap(QSize(27, 23)).toImage();
  // The middle pixel of a 27 x 23 picture.
  EXPECT_EQ(shown.pixelColor(13, 11), QColor(Qt::red));
}

TEST_F(ToolbarTest, WithoutTheStripButtonsHaveNoPicturesButStillWork) {
  // Made before the window, so that a message shown during its construction would be recorded as
  // well.
  MessageRecorder messages;
  shell::MainWindow& w = Window();
  for (QAction* a : w.Toolbar()->actions()) {
    if (!a->isSeparator()) {
      EXPECT_TRUE(a->icon().isNull()) << a->toolTip().toStdString();
    }
  }
  EXPECT_TRUE(messages.Texts().empty());
  int ran = 0;
  w.Commands().Set(32836, [&] { ++ran; });
  w.Toolbar()->actions()[5]->trigger();
  EXPECT_EQ(ran, 1);
}

TEST_F(ToolbarTest, AnUnreadableStripCountsAsMissing) {
  QFile junk(folder_.filePath("toolbar.bmp"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // Begins with the bitmap signature "BM" but has no valid header after it, so the file exists and
  // still fails to decode.
  junk.write("BM not really a bitmap");
  // Closing flushes the bytes to disk before the strip is loaded.
  junk.close();
  EXPECT_TRUE(shell::LoadToolbarStrip().isNull());
  for (QAction* a : Window().Toolbar()->actions()) {
    if (!a->isSeparator()) {
      EXPECT_TRUE(a->icon().isNull());
    }
  }
}

TEST_F(ToolbarTest, ToolbarAndStatusBarSpanTheCanvasAndFollowItsWidth) {
  shell::MainWindow& w = Window();
  w.show();
  // The width first grows and then shrinks, so bars that only ever widen would fail.
  for (QSize size : {QSize(865, 868), QSize(1200, 900), QSize(500, 400)}) {
    w.resize(size);
    QApplication::processEvents();
    shell::CanvasWidget* canvas = w.Canvas();
    QToolBar* bar = w.Toolbar();
    QStatusBar* status = w.StatusBarWidget();
    EXPECT_EQ(bar->parentWidget(), canvas);
    EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar->width(), canvas->width());
    EXPECT_LE(bar->height(), 35);  // the rulers begin at canvas y 35
    EXPECT_EQ(status->parentWidget(), canvas);
    // QRect::bottom() is the last row inside the rectangle, hence the height less one.
    EXPECT_EQ(status->geometry().bottom(), canvas->height() - 1);
    EXPECT_EQ(status->width(), canvas->width());
    auto* part = status->findChild<QLabel*>(QStringLiteral("statusPart0"));
    ASSERT_NE(part, nullptr);
    EXPECT_GT(part->width(), canvas->width() - 20) << "the one part reaches the right edge";
  }
}
