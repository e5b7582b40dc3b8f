#pragma once
// A fresh AppState and main window per test, with the program folder in a temp folder that
// holds a stored account (so the start-up login check stays quiet).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "account/account_file.h"
#include "files/image_files.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "shell/main_window.h"
#include "support/free_udp_port.h"
#include "support/message_recorder.h"
#include "support/scoped_env.h"
#include "view/app_state.h"

// Writes an account into <folder>/kevper.ini.
inline void StoreAccount(const QString& folder) {
  const std::string path = QDir(folder).filePath("kevper.ini").toStdString();
  platform::WriteProfileString(account::kUserSection, account::kUserKey, "tester@varnel.example",
                               path);
  platform::WriteProfileString(account::kPasswordSection, account::kPasswordKey, "x1y2", path);
}

// Points the registry stand-in of the program folder `folder` at a file of its own that holds a
// UDP port free a moment ago: every window starts the job listener, which must not take the
// default port that a running program may hold. The listener also offers the print jobs waiting
// in the user's data folder when it starts: the test's data folder is inside `folder`, so a real
// user's waiting jobs are never touched.
inline void UseTestListenerPort(const QString& folder) {
  setenv("XDG_DATA_HOME", QDir(folder).filePath("data").toUtf8().constData(), 1);
  const std::string registry = QDir(folder).filePath("registry.ini").toStdString();
  const int port = test_support::FreeUdpPort();
  std::ofstream(registry) << "[SOFTWARE\\Brimcor\\Kevport]\nport=" << port << "\n";
  std::ofstream(QDir(folder).filePath("settings.ini").toStdString())
      << "[registry]\nfile=" << registry << "\nuser_file=" << registry
      << "\n[retry]\ncount=0\n";  // a failed send of a test is not tried again
}

// Processes events until `done` is true or `ms` passed (a deadline for failures, not a timing
// check). Returns done().
inline bool ProcessUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

// Runs `onModal` with the modal widget as soon as one is up (from a timer, since the modal
// loop does not return to the caller until the widget closes).
inline void WhenModalAppears(std::function<void(QWidget*)> onModal) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, onModal] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      poll->stop();
      poll->deleteLater();
      onModal(modal);
    }
  });
  poll->start();
}

// Presses the question's button `text` once it is up; notes the question's text.
inline void AnswerQuestion(const QString& text, QString* asked) {
  WhenModalAppears([text, asked](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    *asked = box->text();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == text) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    box->reject();
  });
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    programFolder_ =
        std::make_unique<ScopedEnv>("VARNEL_PROGRAM_FOLDER", folder_.path().toStdString());
    StoreAccount(folder_.path());
    UseTestListenerPort(folder_.path());
    platform::ReloadSettings();
  }

  // Builds the window (after the test has arranged the program folder).
  shell::MainWindow& Window() {
    if (!window_) {
      state_ = std::make_unique<view::AppState>();
      window_ = std::make_unique<shell::MainWindow>(*state_, submitUi_);
    }
    return *window_;
  }
  view::AppState& State() {
    Window();
    return *state_;
  }

  void TearDown() override {
    window_.reset();
    state_.reset();
  }

  QTemporaryDir folder_;
  std::unique_ptr<ScopedEnv> programFolder_;
  std::unique_ptr<view::AppState> state_;
  std::unique_ptr<shell::MainWindow> window_;
  // What the window's sends show the user (a test sets it before Window(); none by default).
  sending::SubmitInterface submitUi_;
};

// A 120 x 80 picture of one colour saved as `name` in `dir` (the format by the name); its path.
inline QString MakeColourPicture(const QTemporaryDir& dir, const QString& name, QColor colour) {
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(colour);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(picture.save(path));
  return path;
}

// Opens a 200 x 140 page through the open sequence: the left half dark grey, the right light.
inline void OpenTwoTonePage(view::AppState& state, const QTemporaryDir& dir) {
  QImage page(200, 140, QImage::Format_RGB32);
  page.fill(QColor(230, 230, 230));
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 100; ++x) page.setPixelColor(x, y, QColor(40, 40, 40));
  }
  const QString path = dir.filePath("page.png");
  ASSERT_TRUE(page.save(path));
  ASSERT_TRUE(files::OpenImageFile(state, path.toStdString()));
}
