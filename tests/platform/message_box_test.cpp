#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/message_box_ui.h"
#include "platform/unowned_dialog_ui.h"
#include "support/message_recorder.h"

TEST(MessageBox, RecorderCapturesCallsFromAnyThread) {
  MessageRecorder recorder;
  platform::ShowMessage("载入图像失败", "消息");
  std::thread worker([] {
    platform::ShowMessage("设置账号错误，请重新设置", "Error", platform::MessageIcon::Error);
  });
  worker.join();
  auto messages = recorder.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].caption, "消息");
  EXPECT_FALSE(messages[0].owned);
  EXPECT_EQ(messages[1].text, "设置账号错误，请重新设置");
  EXPECT_EQ(messages[1].icon, platform::MessageIcon::Error);
}

// Boxes on real widgets: a box without owner, asked for by a worker, leaves the main window
// usable while the worker waits; a box owned by the window is modal to it.
class WidgetMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 200);
    button = new QPushButton("按钮", &window);
    button->setGeometry(10, 10, 100, 30);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window.show();
    platform::InstallWidgetMessageHandler(&window);
  }
  void TearDown() override {
    platform::SetMessageHandler(nullptr);
    platform::CloseUnownedDialogs();
  }

  // Runs the event loop until `done` or about five seconds passed.
  static bool ProcessUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  static QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    }
    return nullptr;
  }

  QWidget window;
  QPushButton* button = nullptr;
  int clicks = 0;
};

TEST_F(WidgetMessageBoxTest, BoxWithoutOwnerFromAWorkerLeavesTheWindowUsable) {
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    platform::ShowMessage("提交传真成功！", "提示");
    returned = true;
  });
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  QMessageBox* box = OpenBox();
  EXPECT_EQ(box->text(), "提交传真成功！");
  EXPECT_EQ(box->windowTitle(), "提示");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QTest::mouseClick(button, Qt::LeftButton);  // through the window system, as a user clicks
  EXPECT_EQ(clicks, 1) << "the main window still takes input";
  EXPECT_FALSE(returned) << "the worker waits for the box";
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(ProcessUntil([&] { return returned.load(); }));
  worker.join();
}

TEST_F(WidgetMessageBoxTest, OwnedBoxIsModalToTheWindow) {
  std::atomic<bool> returned{false};
  QWidget* modalParent = nullptr;
  QString modalText;
  // The box runs its own loop inside the UI thread's event processing: look at it from there.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    modalParent = box->parentWidget();
    modalText = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  watch.start(10);
  std::thread worker([&] {
    platform::ShowMessage("请先打开图片", "提示", platform::MessageIcon::None, true);
    returned = true;
  });
  EXPECT_TRUE(ProcessUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(modalParent, &window);
  EXPECT_EQ(modalText, "请先打开图片");
}

// At the program's end a caller still waiting for a box is let go.
TEST_F(WidgetMessageBoxTest, ClosingUnownedDialogsReleasesTheirCallers) {
  std::atomic<int> result{-1};
  std::thread worker([&] {
    result = platform::RunUnownedDialog([] {
      return new QMessageBox(QMessageBox::NoIcon, "提示", "提交传真成功！", QMessageBox::Ok);
    });
  });
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  platform::CloseUnownedDialogs();
  EXPECT_TRUE(ProcessUntil([&] { return result >= 0; }));
  worker.join();
  EXPECT_EQ(result, 0);
}
