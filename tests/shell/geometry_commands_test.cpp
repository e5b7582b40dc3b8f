// Quarter turns, crop and seal reached through the real window: toolbar, canvas menu, command
// numbers, the tracker's OK message and the open dialog for the seal picture.
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "editing/edit_history.h"
#include "files/image_files.h"
#include "resources/command_ids.h"
#include "resources/window_messages.h"
#include "shell/canvas_widget.h"
#include "shell/shell_fixture.h"
#include "view/adv_tracker.h"

namespace {

cv::Mat ShownPage(view::AppState& state) {
  std::lock_guard<std::mutex> guard(state.PageLock);
  return std::as_const(state.PageImage).Image().clone();
}

QAction* ActionFor(const QList<QAction*>& actions, int command) {
  for (QAction* a : actions) {
    if (a->menu()) {
      if (QAction* inner = ActionFor(a->menu()->actions(), command)) return inner;
    } else if (a->data().toInt() == command) {
      return a;
    }
  }
  return nullptr;
}

// The page rectangle r (page pixels) in canvas pixels, for a page shown at 100 %.
view::ViewRect OnCanvas(view::AppState& state, const cv::Rect& r) {
  const view::ViewRect view = state.PageImage.CurrentView;
  return view::ViewRect{view.left + r.x, view.top + r.y, view.left + r.x + r.width,
                        view.top + r.y + r.height};
}

void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Presses the left button at `from`, moves to `to` in steps of a few pixels, as a hand does,
// and lets go there.
void Drag(QWidget* canvas, QPoint from, QPoint to) {
  Mouse(canvas, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  Mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  const int steps = std::max(1, (to - from).manhattanLength() / 4);
  for (int i = 1; i <= steps; ++i) {
    Mouse(canvas, QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
  }
  Mouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
}

QPoint Center(const view::ViewRect& r) {
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Clicks until the tracker shows its labels (a drag as short as a click toggles them too),
// then clicks 确定.
void ClickOk(QWidget* canvas, view::AppState& state) {
  for (int i = 0; i < 2 && !state.ActiveTracker->ButtonsShown(); ++i) {
    Drag(canvas, Center(state.ActiveTracker->Rect()), Center(state.ActiveTracker->Rect()));
  }
  ASSERT_TRUE(state.ActiveTracker->ButtonsShown());
  canvas->repaint();  // the labels' places are worked out as they are drawn
  Drag(canvas, Center(state.ActiveTracker->OkRect()), Center(state.ActiveTracker->OkRect()));
}

// Where page pixel p of the shown page is on the canvas (no scrolling).
QPoint OnCanvas(view::AppState& state, cv::Point2f p) {
  std::lock_guard<std::mutex> guard(state.PageLock);
  const view::ViewRect view = state.PageImage.CurrentView;
  const double scale = static_cast<double>(view.Width()) / state.PageImage.Width();
  return QPoint(view.left + static_cast<int>(std::lround(p.x * scale)),
                view.top + static_cast<int>(std::lround(p.y * scale)));
}

// Drags the crop tracker's four corners, one by one, onto page pixels tl, tr, bl, br; the
// bottom-right first, so that no corner is held back by the others.
void DragCornersOnto(QWidget* canvas, view::AppState& state, cv::Point2f tl, cv::Point2f tr,
                     cv::Point2f bl, cv::Point2f br) {
  auto handle = [&](int h) {
    const view::CanvasPoint p = state.ActiveTracker->HandlePoint(h);
    return QPoint(p.x, p.y);
  };
  Drag(canvas, handle(4), OnCanvas(state, br));
  Drag(canvas, handle(2), OnCanvas(state, tr));
  Drag(canvas, handle(6), OnCanvas(state, bl));
  Drag(canvas, handle(0), OnCanvas(state, tl));
  ASSERT_EQ(handle(0), OnCanvas(state, tl));
  ASSERT_EQ(handle(4), OnCanvas(state, br));
}

}  // namespace

TEST_F(ShellTest, ToolbarAndCanvasMenuTurnThePage) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  OpenTwoTonePage(state, folder_);

  QAction* clockwise = ActionFor(w.Toolbar()->actions(), 32859);
  ASSERT_NE(clockwise, nullptr);
  clockwise->trigger();
  cv::Mat shown = ShownPage(state);
  ASSERT_EQ(shown.size(), cv::Size(140, 200));
  EXPECT_EQ(shown.at<cv::Vec3b>(0, 0), cv::Vec3b(40, 40, 40));  // from the bottom-left
  EXPECT_EQ(shown.at<cv::Vec3b>(199, 0), cv::Vec3b(230, 230, 230));

  QAction* anticlockwise = ActionFor(w.CanvasMenu()->actions(), 32860);
  ASSERT_NE(anticlockwise, nullptr);
  anticlockwise->trigger();
  shown = ShownPage(state);
  ASSERT_EQ(shown.size(), cv::Size(200, 140));
  EXPECT_EQ(shown.at<cv::Vec3b>(0, 0), cv::Vec3b(40, 40, 40));
  EXPECT_EQ(shown.at<cv::Vec3b>(0, 199), cv::Vec3b(230, 230, 230));
  EXPECT_EQ(state.History->Count(), 3);
}

TEST_F(ShellTest, CropTrackerAppliesOnItsOkMessageAndOnConfirm) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  OpenTwoTonePage(state, folder_);

  w.Dispatch(cmd::Crop);
  ASSERT_NE(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 1);
  state.ActiveTracker->SetBox(OnCanvas(state, cv::Rect(90, 20, 60, 50)));
  QCoreApplication::postEvent(&w, new QEvent(QEvent::Type(MSG_TRACKER_OK)));
  ASSERT_TRUE(ProcessUntil([&] { return !state.ActiveTracker; }));
  cv::Mat shown = ShownPage(state);
  ASSERT_EQ(shown.size(), cv::Size(60, 50));
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 5), cv::Vec3b(40, 40, 40));      // page column 95
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 15), cv::Vec3b(230, 230, 230));  // page column 105
  EXPECT_EQ(state.CurrentFilePath, "");

  w.Dispatch(cmd::Crop);
  state.ActiveTracker->SetBox(OnCanvas(state, cv::Rect(0, 0, 30, 20)));
  w.Dispatch(cmd::ApplyTracker);  // 确定 from the canvas menu
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(ShownPage(state).size(), cv::Size(30, 20));
  EXPECT_EQ(state.History->Count(), 3);
}

TEST_F(ShellTest, SealAsksForItsPictureInTheOpenDialogAndStampsOnOk) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  {
    MessageRecorder messages;
    w.Dispatch(cmd::SealOverlay);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"请先打开图片，再盖章"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no page: no dialog";
  }
  OpenTwoTonePage(state, folder_);

  QImage seal(40, 20, QImage::Format_RGB32);
  seal.fill(Qt::white);
  const QString sealPath = folder_.filePath("seal.png");
  ASSERT_TRUE(seal.save(sealPath));
  bool openMode = false;
  bool ownerless = false;
  WhenModalAppears([&](QWidget* modal) {
    auto* dialog = dynamic_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    openMode = dialog->acceptMode() == QFileDialog::AcceptOpen;
    ownerless = dialog->parentWidget() == nullptr;
    dialog->setDirectory(folder_.path());
    dialog->selectFile(sealPath);
    static_cast<QDialog*>(dialog)->accept();
  });
  w.Dispatch(cmd::SealOverlay);
  EXPECT_TRUE(openMode);
  EXPECT_TRUE(ownerless);
  ASSERT_NE(state.ActiveTracker, nullptr);
  ASSERT_NE(state.ActiveTracker->SealImage(), nullptr);
  EXPECT_EQ(state.EditMode, 2);
  EXPECT_EQ(state.ActiveTracker->Rect().Width(), 40);  // the page is shown at 100 %

  QCoreApplication::postEvent(&w, new QEvent(QEvent::Type(MSG_TRACKER_OK)));
  ASSERT_TRUE(ProcessUntil([&] { return !state.ActiveTracker; }));
  const cv::Mat shown = ShownPage(state);
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 20), cv::Vec3b(148, 148, 148));  // (40 + 255) / 2, even
  EXPECT_EQ(shown.at<cv::Vec3b>(30, 20), cv::Vec3b(40, 40, 40));     // below the seal
  EXPECT_EQ(state.EditMode, 0);

  // Cancelling the dialog leaves everything as it is.
  WhenModalAppears([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  w.Dispatch(cmd::SealOverlay);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 0);
}

// The whole way a new user goes: a photo of a sheet lying askew is straightened by dragging the
// crop tracker's corners onto the sheet; a seal is cut out of another picture and saved; it is
// stamped on the page and undone again.
TEST_F(ShellTest, StraightenAPhotoThenCutSaveStampAndUndoASeal) {
  shell::MainWindow& w = Window();
  w.show();
  view::AppState& state = State();
  QWidget* canvas = w.Canvas();

  // The photo: a white sheet turned by 15 degrees on a grey desk, a black band along its top.
  cv::Mat photo(600, 800, CV_8UC3, cv::Scalar(90, 100, 110));
  cv::Point2f c[4];  // bottom-left, top-left, top-right, bottom-right
  cv::RotatedRect(cv::Point2f(400, 300), cv::Size2f(400, 300), 15).points(c);
  std::vector<cv::Point> sheet(c, c + 4);
  cv::fillConvexPoly(photo, sheet, cv::Scalar::all(255));
  const cv::Point2f down = (c[0] - c[1]) * (50.0f / 300);
  std::vector<cv::Point> band{c[1], c[2], c[2] + down, c[1] + down};
  cv::fillConvexPoly(photo, band, cv::Scalar::all(0));
  const std::string photoPath = folder_.filePath("photo.png").toStdString();
  ASSERT_TRUE(cv::imwrite(photoPath, photo));
  ASSERT_TRUE(files::OpenImageFile(state, photoPath));
  QApplication::processEvents();

  w.Dispatch(cmd::Crop);  // 裁剪
  ASSERT_NE(state.ActiveTracker, nullptr);
  DragCornersOnto(canvas, state, c[1], c[2], c[0], c[3]);
  ClickOk(canvas, state);
  ASSERT_TRUE(ProcessUntil([&] { return !state.ActiveTracker; }));

  cv::Mat straight;
  cv::cvtColor(ShownPage(state), straight, cv::COLOR_BGR2GRAY);
  EXPECT_NEAR(straight.cols, 400, 10);
  EXPECT_NEAR(straight.rows, 300, 10);
  const int sw = straight.cols, sh = straight.rows;
  EXPECT_LT(cv::mean(straight(cv::Rect(8, 8, sw - 16, 30)))[0], 40) << "the band runs straight";
  EXPECT_GT(cv::mean(straight(cv::Rect(8, 62, sw - 16, sh - 70)))[0], 215);
  const std::string pagePath = folder_.filePath("page.png").toStdString();
  ASSERT_TRUE(files::SaveImageFile(state, pagePath, 2));

  // Another picture with a red seal on white paper: the seal is cut out and saved.
  cv::Mat letter(300, 400, CV_8UC3, cv::Scalar::all(255));
  cv::circle(letter, cv::Point(300, 200), 40, cv::Scalar(0, 0, 255), cv::FILLED);
  const std::string letterPath = folder_.filePath("letter.png").toStdString();
  ASSERT_TRUE(cv::imwrite(letterPath, letter));
  ASSERT_TRUE(files::OpenImageFile(state, letterPath));
  QApplication::processEvents();
  w.Dispatch(cmd::Crop);
  DragCornersOnto(canvas, state, {250, 150}, {350, 150}, {250, 250}, {350, 250});
  w.Dispatch(cmd::ApplyTracker);  // 确定 from the canvas menu
  ASSERT_EQ(state.ActiveTracker, nullptr);
  const cv::Size sealSize = ShownPage(state).size();
  EXPECT_EQ(sealSize, cv::Size(100, 100));
  const QString sealPath = folder_.filePath("seal.png");
  ASSERT_TRUE(files::SaveImageFile(state, sealPath.toStdString(), 2));

  // The seal stamped on the straightened page, then undone.
  ASSERT_TRUE(files::OpenImageFile(state, pagePath));
  QApplication::processEvents();
  const cv::Mat before = ShownPage(state);
  WhenModalAppears([&](QWidget* modal) {
    auto* dialog = dynamic_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(folder_.path());
    dialog->selectFile(sealPath);
    static_cast<QDialog*>(dialog)->accept();
  });
  w.Dispatch(cmd::SealOverlay);  // 叠加
  ASSERT_NE(state.ActiveTracker, nullptr);
  ASSERT_NE(state.ActiveTracker->SealImage(), nullptr);
  const QPoint target = OnCanvas(state, cv::Point2f(150, 120));
  const view::ViewRect box = state.ActiveTracker->Rect();
  Drag(canvas, Center(box), Center(box) + (target - QPoint(box.left, box.top)));
  ClickOk(canvas, state);
  ASSERT_TRUE(ProcessUntil([&] { return !state.ActiveTracker; }));
  const cv::Mat stamped = ShownPage(state);
  const cv::Point at(150 + 50, 120 + 50);  // the seal's middle, on white paper
  EXPECT_NEAR(stamped.at<cv::Vec3b>(at)[0], 128, 3);
  EXPECT_NEAR(stamped.at<cv::Vec3b>(at)[2], 255, 3);
  EXPECT_EQ(stamped.at<cv::Vec3b>(5, 5), before.at<cv::Vec3b>(5, 5));

  w.Dispatch(cmd::Undo);  // 撤销
  const cv::Mat undone = ShownPage(state);
  ASSERT_EQ(undone.size(), before.size());
  EXPECT_EQ(cv::countNonZero(undone.reshape(1) != before.reshape(1)), 0);
}
