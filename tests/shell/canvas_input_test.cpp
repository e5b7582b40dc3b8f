// Mouse and scroll bar input on the canvas reaching the view.
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <mutex>

#include "files/image_files.h"
#include "resources/command_ids.h"
#include "shell/canvas_widget.h"
#include "shell/shell_fixture.h"
#include "view/adv_tracker.h"

namespace {

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed assertion
// ends this helper, not the test that called it. The picture goes through a real file, so the page
// is set up by the same call that opens a user's file.
void OpenPicture(view::AppState& state, const QTemporaryDir& dir, int width, int height) {
  QImage page(width, height, QImage::Format_RGB32);
  page.fill(QColor(90, 120, 200));
  const QString path = dir.filePath("page.png");
  ASSERT_TRUE(page.save(path));
  ASSERT_TRUE(files::OpenImageFile(state, path.toStdString()));
}

// The rectangle is copied while PageLock is held, so callers can compare views taken at different
// times without holding the lock.
view::ViewRect CurrentView(view::AppState& state) {
  std::lock_guard<std::mutex> guard(state.PageLock);
  return state.PageImage.CurrentView;
}

// Delivers the event synchronously, so its effect can be checked on the next line. As in Qt,
// button is the one that changed and held is the set still down afterwards: a move passes NoButton
// with the held button, a release passes the button with NoButton held.
void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

}  // namespace

TEST_F(ShellTest, DraggingThePageCornerWithTheLeftButtonResizesThePage) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  OpenPicture(state, folder_, 300, 150);
  QApplication::processEvents();  // a paint places the page at the ruler origin
  const view::ViewRect before = CurrentView(state);
  ASSERT_GT(before.Width(), 0);
  shell::CanvasWidget* canvas = w.Canvas();
  // The bottom-right corner of the page as it is shown, in canvas coordinates; the drag has to
  // start exactly on it.
  const QPoint corner(before.right, before.bottom);
  Mouse(canvas, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
  Mouse(canvas, QEvent::MouseMove, corner + QPoint(0, 60), Qt::NoButton, Qt::LeftButton);
  Mouse(canvas, QEvent::MouseButtonRelease, corner + QPoint(0, 60), Qt::LeftButton, Qt::NoButton);
  const view::ViewRect after = CurrentView(state);
  EXPECT_EQ(after.bottom, before.bottom + 60);
  // The pointer moves straight down, yet the right edge has to follow. The page is 300 x 150, so
  // 60 more pixels of height go with about 120 more of width.
  EXPECT_GT(after.right, before.right) << "the fitted proportion is kept";
  EXPECT_FALSE(canvas->HasCapture());
}

// The same drag as with the left button, with only the button changed, so an unchanged view shows
// that the button decides.
TEST_F(ShellTest, TheRightButtonDoesNotDragThePage) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  OpenPicture(state, folder_, 300, 150);
  QApplication::processEvents();
  const view::ViewRect before = CurrentView(state);
  shell::CanvasWidget* canvas = w.Canvas();
  const QPoint corner(before.right, before.bottom);
  Mouse(canvas, QEvent::MouseButtonPress, corner, Qt::RightButton, Qt::RightButton);
  Mouse(canvas, QEvent::MouseMove, corner + QPoint(0, 60), Qt::NoButton, Qt::RightButton);
  Mouse(canvas, QEvent::MouseButtonRelease, corner + QPoint(0, 60), Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(CurrentView(state), before);
}

TEST_F(ShellTest, RightClickOffersTheCanvasMenu) {
  shell::MainWindow& w = Window();
  w.show();
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(300, 300),
                          w.Canvas()->mapToGlobal(QPoint(300, 300)));
  QApplication::sendEvent(w.Canvas(), &click);
  // The menu is waited for in the event loop rather than expected at once, and is closed again so
  // that no popup stays open after the test.
  ASSERT_TRUE(ProcessUntil([&] { return w.CanvasMenu()->isVisible(); }));
  w.CanvasMenu()->close();
}

// A crop tracker ends from the keyboard wherever the focus is in the window: Escape cancels it,
// Enter applies it; a double click inside the frame applies it too.
TEST_F(ShellTest, EnterEscapeAndADoubleClickEndTheCropTracker) {
  shell::MainWindow& w = Window();
  w.show();
  w.activateWindow();
  // The keys below are sent to the window itself, not to the canvas, and the window has to be
  // active first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  view::AppState& state = State();
  OpenPicture(state, folder_, 300, 150);
  QApplication::processEvents();
  auto pageWidth = [&] {
    std::lock_guard<std::mutex> guard(state.PageLock);
    return state.PageImage.Width();
  };

  w.Dispatch(cmd::Crop);
  ASSERT_TRUE(state.ActiveTracker);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(state.ActiveTracker);
  // Escape drops the tracker without touching the page, so the next crop starts again from the
  // full 300 pixels.
  EXPECT_EQ(pageWidth(), 300);

  w.Dispatch(cmd::Crop);
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_FALSE(state.ActiveTracker);
  EXPECT_EQ(pageWidth(), 100);  // the 100 x 100 tracker at 100 %

  w.Dispatch(cmd::Crop);
  // The third tracker lies on the page already cropped to 100 pixels. Its rectangle is read
  // afresh, and the middle of it is sure to be inside the frame.
  const view::ViewRect box = state.ActiveTracker->Rect();
  const QPoint inside((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  Mouse(w.Canvas(), QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(state.ActiveTracker);
}

TEST_F(ShellTest, ScrollBarStepsAndThumbGoThroughTheView) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  OpenPicture(state, folder_, 700, 1000);  // A4-shaped: laid out taller than the canvas
  // Taken after the picture is open, because the layout sets it. The starting record has a maximum
  // of 1, so a larger value shows that a layout has taken place.
  const int maximum = state.ScrollState.maximum;
  ASSERT_GT(maximum, 1);
  QScrollBar* bar = w.VerticalScrollBar();

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // A single step is a tenth of the maximum, cut to a whole number: a maximum of 655 would give
  // 65.
  const int step = static_cast<int>(maximum * 0.1);
  EXPECT_EQ(state.ScrollState.position, step);
  EXPECT_EQ(bar->value(), step);

  // The view stands one single step from the top, so a page step back has to stop at 0 and not go
  // below it.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(state.ScrollState.position, 0);
  EXPECT_EQ(bar->value(), 0);

  // Qt emits sliderMoved only while the slider is down, so the position has to be set between
  // these two calls.
  bar->setSliderDown(true);  // dragging the thumb
  bar->setSliderPosition(maximum / 2);
  bar->setSliderDown(false);
  EXPECT_EQ(state.ScrollState.position, maximum / 2);
  EXPECT_EQ(bar->value(), maximum / 2);

  // Qt alone would move the bar to its end. The view ignores the action, so the bar has to be put
  // back to the view's position.
  bar->triggerAction(QAbstractSlider::SliderToMaximum);  // not a scroll code of the view
  EXPECT_EQ(state.ScrollState.position, maximum / 2);
  EXPECT_EQ(bar->value(), maximum / 2) << "the bar stays where the view is";
}
