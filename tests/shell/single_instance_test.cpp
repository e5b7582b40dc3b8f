// One running copy per user: in-process claims, and the real program started twice.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>

#include "platform/single_instance_ui.h"
#include "resources/strings.h"
#include "shell/shell_fixture.h"

namespace {

// Tests the one-copy claim at two levels: SingleInstance objects competing inside this process,
// and the built program started twice. The fixture points XDG_RUNTIME_DIR at a fresh folder for
// each test, so claims cannot meet those of a running program or another test. The process test
// does not use the fixture and hands its own folders to both copies through their environment.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    env_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_.path().toStdString());
  }
  QTemporaryDir runtime_;
  std::unique_ptr<ScopedEnv> env_;
};

}  // namespace

TEST_F(SingleInstanceTest, TheSecondClaimWithTheSameClassAndTitleFails) {
  platform::SingleInstance first(res::kClassName, res::kTitle);
  ASSERT_TRUE(first.Claim());
  // The socket sits directly in the runtime folder, which the process test relies on when it looks
  // there for the first copy.
  EXPECT_TRUE(QFileInfo(QString::fromStdString(first.SocketPath())).dir().path() ==
              runtime_.path());
  platform::SingleInstance second(res::kClassName, res::kTitle);
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(first.Claim()) << "the holder keeps its claim";
}

TEST_F(SingleInstanceTest, ADifferentTitleOrClassIsAnotherProgram) {
  platform::SingleInstance first(res::kClassName, res::kTitle);
  ASSERT_TRUE(first.Claim());
  // `first` still holds its claim here, so success shows that title and class each count on their
  // own.
  platform::SingleInstance otherTitle(res::kClassName, "Varnel");
  EXPECT_TRUE(otherTitle.Claim());
  platform::SingleInstance otherClass("KEVPR2", res::kTitle);
  EXPECT_TRUE(otherClass.Claim());
}

TEST_F(SingleInstanceTest, TheClaimIsFreeAgainOnceTheHolderIsGone) {
  {
    // The inner block ends the holder's life before `next` tries; destruction alone has to free
    // the claim.
    platform::SingleInstance first(res::kClassName, res::kTitle);
    ASSERT_TRUE(first.Claim());
  }
  platform::SingleInstance next(res::kClassName, res::kTitle);
  EXPECT_TRUE(next.Claim());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedCopyDoesNotBlockTheStart) {
  // Built only to learn the socket path at first; it claims after the stale file is in place.
  platform::SingleInstance probe(res::kClassName, res::kTitle);
  // A bound socket file nobody listens on, as a killed copy leaves it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf keeps the path terminated within sun_path. A longer path would be cut and the file
  // bound elsewhere, which the existence check below would catch.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", probe.SocketPath().c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // Closing a Unix socket leaves its file behind, so the path is still occupied when the claim is
  // made.
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(probe.SocketPath())));
  EXPECT_TRUE(probe.Claim());
}

// The real program twice: the second copy exits with 0 at once while the first keeps running.
TEST(SingleInstanceProcess, ASecondCopyExitsWithZeroWhileTheFirstRuns) {
  QTemporaryDir programFolder;
  QTemporaryDir runtime;
  ASSERT_TRUE(programFolder.isValid() && runtime.isValid());
  StoreAccount(programFolder.path());  // no login dialog in the first copy
  UseTestListenerPort(programFolder.path());
  // Taken after UseTestListenerPort, whose setenv of XDG_DATA_HOME is thereby passed on to both
  // copies.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VARNEL_PROGRAM_FOLDER", programFolder.path());
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  // Lets the windows be created without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");

  QProcess first;
  first.setProcessEnvironment(env);
  first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  first.start(VARNEL_BINARY, {});
  ASSERT_TRUE(first.waitForStarted());
  // The first copy is up once its socket is there.
  ASSERT_TRUE(ProcessUntil(
      [&] { return !QDir(runtime.path()).entryList({"varnel-*"}, QDir::System).isEmpty(); },
      30000));

  // Started only once the first copy's socket has appeared; earlier, the two would race for the
  // claim and either could win.
  QProcess second;
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  second.start(VARNEL_BINARY, {});
  ASSERT_TRUE(second.waitForStarted());
  ASSERT_TRUE(second.waitForFinished(30000)) << "the second copy kept running";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running) << "the first copy is left alone";

  // A polite stop first, then a kill after ten seconds. Waiting for the end keeps the temporary
  // folders in place until the program has gone.
  first.terminate();
  if (!first.waitForFinished(10000)) {
    first.kill();
    first.waitForFinished();
  }
}
