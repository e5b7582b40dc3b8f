// Quarter turns, crop and seal reached through the real window: toolbar, canvas menu, command
// numbers, the tracker's OK message and the open dialog for the seal picture.
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QToolBar>
#include <mutex>

#include "editing/edit_history.h"
#include "files/image_files.h"
#include "shell/shell_fixture.h"
#include "view/adv_tracker.h"

namespace {

constexpr int kMsgTrackerOk = 1526;

// Opens a 200 x 140 page through the open sequence: the left half dark grey, the right light.
void OpenTwoTonePage(AppState& state, const QTemporaryDir& dir) {
  QImage page(200, 140, QImage::Format_RGB32);
  page.fill(QColor(230, 230, 230));
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 100; ++x) page.setPixelColor(x, y, QColor(40, 40, 40));
  }
  const QString path = dir.filePath("page.png");
  ASSERT_TRUE(page.save(path));
  ASSERT_TRUE(OpenImageFile(state, path.toStdString()));
}

cv::Mat ShownPage(AppState& state) {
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
ViewRect OnCanvas(AppState& state, const cv::Rect& r) {
  const ViewRect view = state.PageImage.CurrentView;
  return ViewRect{view.left + r.x, view.top + r.y, view.left + r.x + r.width,
                  view.top + r.y + r.height};
}

}  // namespace

TEST_F(ShellTest, ToolbarAndCanvasMenuTurnThePage) {
  MainWindow& w = Window();
  w.show();
  AppState& state = State();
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
  MainWindow& w = Window();
  w.show();
  AppState& state = State();
  OpenTwoTonePage(state, folder_);

  w.Dispatch(32838);
  ASSERT_NE(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 1);
  state.ActiveTracker->SetBox(OnCanvas(state, cv::Rect(90, 20, 60, 50)));
  QCoreApplication::postEvent(&w, new QEvent(QEvent::Type(kMsgTrackerOk)));
  ASSERT_TRUE(ProcessUntil([&] { return !state.ActiveTracker; }));
  cv::Mat shown = ShownPage(state);
  ASSERT_EQ(shown.size(), cv::Size(60, 50));
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 5), cv::Vec3b(40, 40, 40));      // page column 95
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 15), cv::Vec3b(230, 230, 230));  // page column 105
  EXPECT_EQ(state.CurrentFilePath, "");

  w.Dispatch(32838);
  state.ActiveTracker->SetBox(OnCanvas(state, cv::Rect(0, 0, 30, 20)));
  w.Dispatch(32855);  // 确定 from the canvas menu
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(ShownPage(state).size(), cv::Size(30, 20));
  EXPECT_EQ(state.History->Count(), 3);
}

TEST_F(ShellTest, SealAsksForItsPictureInTheOpenDialogAndStampsOnOk) {
  MainWindow& w = Window();
  w.show();
  AppState& state = State();
  {
    MessageRecorder messages;
    w.Dispatch(32835);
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
  w.Dispatch(32835);
  EXPECT_TRUE(openMode);
  EXPECT_TRUE(ownerless);
  ASSERT_NE(state.ActiveTracker, nullptr);
  ASSERT_NE(state.ActiveTracker->SealImage(), nullptr);
  EXPECT_EQ(state.EditMode, 2);
  EXPECT_EQ(state.ActiveTracker->Rect().Width(), 40);  // the page is shown at 100 %

  QCoreApplication::postEvent(&w, new QEvent(QEvent::Type(kMsgTrackerOk)));
  ASSERT_TRUE(ProcessUntil([&] { return !state.ActiveTracker; }));
  const cv::Mat shown = ShownPage(state);
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 20), cv::Vec3b(148, 148, 148));  // (40 + 255) / 2, even
  EXPECT_EQ(shown.at<cv::Vec3b>(30, 20), cv::Vec3b(40, 40, 40));     // below the seal
  EXPECT_EQ(state.EditMode, 0);

  // Cancelling the dialog leaves everything as it is.
  WhenModalAppears([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  w.Dispatch(32835);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 0);
}
