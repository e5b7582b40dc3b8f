// The hand-over channel of the running copy: a later start hands it a file path; whatever else
// arrives on the socket is dropped without effect.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance_ui.h"

namespace {

bool ProcessUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

QByteArray Message(const QByteArray& path, int declaredLength = -1, const char* start = "VOPN") {
  QByteArray message(start, 4);
  char length[4];
  qToBigEndian<quint32>(static_cast<quint32>(declaredLength < 0 ? path.size() : declaredLength),
                        length);
  return message.append(length, 4).append(path);
}

// A running copy (the claim held in this process) whose handler records the paths it gets.
class HandOverChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    old_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    instance_ = std::make_unique<platform::SingleInstance>("KEVPR", "channel test");
    ASSERT_TRUE(instance_->Claim());
    // A file to be added to the document is noted with a "+" before its path.
    instance_->SetFileHandler([this](const std::string& path, bool add) {
      received_.push_back((add ? "+" : "") + path);
    });
  }
  void TearDown() override {
    instance_.reset();
    qputenv("XDG_RUNTIME_DIR", old_);
  }

  // Sends `bytes` as a peer would; returns the answer the running copy gave ("" for none) once
  // it closed the connection.
  QByteArray Send(const QByteArray& bytes) {
    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(instance_->SocketPath()));
    EXPECT_TRUE(peer.waitForConnected(3000));
    peer.write(bytes);
    EXPECT_TRUE(ProcessUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 8000))
        << "the running copy neither took nor dropped the message";
    return peer.readAll();
  }

  QTemporaryDir runtime_;
  QByteArray old_;
  std::unique_ptr<platform::SingleInstance> instance_;
  std::vector<std::string> received_;
};

struct BadCase {
  const char* name;
  QByteArray bytes;
};

class BadHandOverTest : public HandOverChannelTest, public testing::WithParamInterface<BadCase> {};

TEST_P(BadHandOverTest, IsDroppedAndTheChannelStillWorks) {
  EXPECT_EQ(Send(GetParam().bytes), QByteArray());
  ProcessUntil([] { return false; }, 100);  // a handler call would have come by now
  EXPECT_TRUE(received_.empty()) << received_.front();
  // The running copy goes on taking well-formed messages.
  EXPECT_EQ(Send(Message("/tmp/next.png")), QByteArray("K"));
  ASSERT_TRUE(ProcessUntil([&] { return !received_.empty(); }));
  EXPECT_EQ(received_, std::vector<std::string>{"/tmp/next.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadHandOverTest,
    testing::Values(BadCase{"Garbage", "hello, this is not a message at all"},
                    BadCase{"WrongStart", Message("/tmp/a.png", -1, "XOPN")},
                    BadCase{"LengthZero", Message("")},
                    BadCase{"LengthOverTheLimit", Message("/" + QByteArray(4096, 'a'))},
                    BadCase{"LengthHuge", Message("/tmp/a.png", 0x7fffffff)},
                    BadCase{"NotUtf8", Message("/tmp/\xff\xfe.png")},
                    BadCase{"OverlongUtf8", Message("/tmp/\xc0\xaf.png")},
                    BadCase{"Utf8Surrogate", Message("/tmp/\xed\xa0\x80.png")},
                    BadCase{"RelativePath", Message("page.png")},
                    BadCase{"NulInside", Message(QByteArray("/tmp/a\0b.png", 12))},
                    BadCase{"BytesAfterTheMessage", Message("/tmp/a.png") + "/tmp/b.png"}),
    [](const auto& info) { return info.param.name; });

TEST_F(HandOverChannelTest, AMessageThatStallsIsDropped) {
  // Says 20 bytes, sends 5 and waits: the running copy gives up on it.
  EXPECT_EQ(Send(Message("/tmp/", 20)), QByteArray());
  EXPECT_TRUE(received_.empty());
}

struct GoodCase {
  const char* name;
  std::string path;
};

class GoodHandOverTest : public HandOverChannelTest,
                         public testing::WithParamInterface<GoodCase> {};

TEST_P(GoodHandOverTest, IsTakenAndGivenToTheHandler) {
  const std::string& path = GetParam().path;
  EXPECT_EQ(Send(Message(QByteArray::fromStdString(path))), QByteArray("K"));
  ASSERT_TRUE(ProcessUntil([&] { return !received_.empty(); }));
  EXPECT_EQ(received_, std::vector<std::string>{path});
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodHandOverTest,
                         testing::Values(GoodCase{"Plain", "/tmp/page.png"},
                                         GoodCase{"BlanksAndChinese", "/tmp/传真 文件/第一 页.png"},
                                         GoodCase{"AtTheLengthLimit",
                                                  "/" + std::string(4095, 'a')}),
                         [](const auto& info) { return info.param.name; });

TEST_F(HandOverChannelTest, ALaterCopyWithoutAFileChangesNothing) {
  platform::SingleInstance later("KEVPR", "channel test");
  EXPECT_FALSE(later.Claim());
  ProcessUntil([] { return false; }, 200);
  EXPECT_TRUE(received_.empty());
}

TEST_F(HandOverChannelTest, HandOverFileReachesTheRunningCopy) {
  platform::SingleInstance later("KEVPR", "channel test");
  ASSERT_FALSE(later.Claim());
  bool taken = false;
  std::string error;
  std::atomic<bool> finished{false};  // polled by this thread while the sender runs
  // The sender waits for the answer, which needs this thread's event loop: it runs aside.
  std::thread sender([&] {
    taken = later.HandOverFile("/tmp/传真 页.tif", error) &&
            later.HandOverFile("/tmp/page 2.pdf", error, true);
    finished = true;
  });
  ProcessUntil([&] { return finished && received_.size() == 2; }, 15000);
  sender.join();
  EXPECT_TRUE(taken) << error;
  EXPECT_EQ(received_, (std::vector<std::string>{"/tmp/传真 页.tif", "+/tmp/page 2.pdf"}));
}

TEST_F(HandOverChannelTest, HandOverFileRefusesWhatTheRunningCopyWouldDrop) {
  platform::SingleInstance later("KEVPR", "channel test");
  for (const std::string& path : {std::string("page.png"), std::string("/tmp/\xff.png"),
                                  "/" + std::string(4096, 'a'), std::string()}) {
    std::string error;
    EXPECT_FALSE(later.HandOverFile(path, error)) << path;
    EXPECT_FALSE(error.empty());
  }
  ProcessUntil([] { return false; }, 100);
  EXPECT_TRUE(received_.empty());
}

TEST(HandOverWithoutRunningCopy, FailsWithAReason) {
  QTemporaryDir runtime;
  const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  platform::SingleInstance nobody("KEVPR", "channel test");
  std::string error;
  EXPECT_FALSE(nobody.HandOverFile("/tmp/page.png", error));
  EXPECT_FALSE(error.empty());
  qputenv("XDG_RUNTIME_DIR", old);
}

}  // namespace
