#pragma once
// Helpers for tests that drive the send dialog and the progress window on the offscreen
// platform: a fax file on disk, waiting on the event loop, finding windows, and clicks that
// travel the window-system path (where a modal dialog would swallow them).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/file_bytes.h"
#include "support/message_recorder.h"

// Qt's hook for feeding window-system input, the one its own test library uses: the event goes
// through the same path as a real click, where a window blocked by a modal dialog drops it.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace sendtest {

// Presses and releases the left button in the middle of `widget` as the window system would.
inline void ClickThroughWindowSystem(QWidget* widget) {
  static int timestamp = 1000;
  QWindow* window = widget->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint global = widget->mapToGlobal(widget->rect().center());
  const QPointF local = window->mapFromGlobal(global);
  timestamp += 500;  // far apart, so two clicks never make a double click
  qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                      QEvent::MouseButtonPress, Qt::NoModifier, timestamp);
  qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                      QEvent::MouseButtonRelease, Qt::NoModifier, timestamp + 1);
}

// Runs the UI thread's events until `done` holds; false when it did not within 20 s (a hang
// guard, not a speed check).
inline bool SpinUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(std::chrono::seconds(20));
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The first visible top-level widget of type T, or null.
template <typename T>
T* VisibleTopLevel() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<T*>(widget); found && found->isVisible()) return found;
  }
  return nullptr;
}

using test_support::ReadBytes;
using test_support::WriteBytes;

// A folder of its own with a fax document in it, and every message box recorded.
class SendUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Binary content with zero bytes and high bytes, so a text-mode or truncating copy shows.
    for (int i = 0; i < 70000; ++i)
      faxBytes_.push_back(static_cast<char>((i * 37 + i / 251) & 0xff));
    attachment_ = Path("output.tif");
    WriteBytes(attachment_, faxBytes_);
  }

  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(Path(name));
    return Path(name);
  }

  QTemporaryDir dir_;
  std::string faxBytes_;
  std::string attachment_;
  MessageRecorder messages_;
};

}  // namespace sendtest
