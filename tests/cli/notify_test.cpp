// varnel-fax notify: the datagram the fax printer sends, received by a socket of the test's own
// at the port the registry names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "intake/job_notification.h"
#include "platform/utf16.h"

namespace {

using cli_test::CliRun;

class NotifyTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    cli_test::WriteBytes(registry_,
                         "[SOFTWARE\\Brimcor\\Kevport]\nport=" + std::to_string(port_) + "\n");
  }
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
    CliTest::TearDown();
  }

  // What has arrived by now (a datagram on the loopback is there once sendto returned).
  std::vector<std::string> Received() {
    std::vector<std::string> datagrams;
    char buffer[2048];
    while (true) {
      const ssize_t got = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0) return datagrams;
      datagrams.emplace_back(buffer, static_cast<size_t>(got));
    }
  }

  static std::string Expected(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::Utf8ToUtf16Le(path, bytes));
    return bytes + std::string(2, '\0');
  }

  int socket_ = -1;
  int port_ = 0;
};

TEST_F(NotifyTest, SendsTheAbsolutePathInUtf16WithTerminator) {
  for (const std::string name : {"job7.ps", "发票 七.ps"}) {
    cli_test::WriteBytes(Path("spool/" + name), cli_test::PostScriptPage());
    // Given relative to the working folder; the datagram names it whole.
    const CliRun run = Run({"notify", "spool/./" + name});
    EXPECT_EQ(run.exitCode, 0) << run;
    const std::vector<std::string> got = Received();
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_EQ(got[0], Expected(Path("spool/" + name))) << name;
    // The listener reads it back as that path.
    const intake::Notification read = intake::ReadNotification(got[0].data(), got[0].size());
    EXPECT_EQ(read.kind, intake::Notification::Kind::Job);
    EXPECT_EQ(read.path, Path("spool/" + name));
  }
}

TEST_F(NotifyTest, RefusesWhatTheListenerCouldNotTake) {
  cli_test::WriteBytes(Path("real.ps"), cli_test::PostScriptPage());
  ASSERT_EQ(symlink(Path("real.ps").c_str(), Path("link.ps").c_str()), 0);
  const std::string deep = "spool/" + std::string(200, 'x') + ".ps";  // over 199 letters
  cli_test::WriteBytes(Path(deep), cli_test::PostScriptPage());
  for (const std::string job :
       {std::string("missing.ps"), std::string("link.ps"), std::string("spool"), deep}) {
    const CliRun run = Run({"notify", job});
    EXPECT_EQ(run.exitCode, 1) << job << "\n" << run;
    EXPECT_NE(run.err, "") << job;
    EXPECT_TRUE(Received().empty()) << job;
  }
}

}  // namespace
