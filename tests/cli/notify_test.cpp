// varnel-fax notify: the datagram the fax printer sends, received by a socket of the test's own
// at the port the registry names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "intake/waiting_jobs.h"
#include "platform/job_notification.h"
#include "platform/user_data_folder.h"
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

// The job folder of the test's data folder, private as the printer makes it.
std::string JobFolder() { return platform::JobSpoolFolder(); }

std::string MakeJobFolder() {
  std::string error;
  EXPECT_TRUE(platform::EnsurePrivateFolder(JobFolder(), error)) << error;
  return JobFolder();
}

TEST_F(NotifyTest, AJobInTheJobFolderIsAnnouncedAsItIs) {
  const std::string folder = MakeJobFolder();
  for (const std::string name : {"job7.ps", "发票 七.ps"}) {
    cli_test::WriteBytes(folder + "/" + name, cli_test::PostScriptPage());
    const CliRun run = Run({"notify", folder + "/./" + name});
    EXPECT_EQ(run.exitCode, 0) << run;
    const std::vector<std::string> got = Received();
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_EQ(got[0], Expected(folder + "/" + name)) << name;
    // The listener reads it back as that path.
    const platform::Notification read =
        platform::ReadNotification(got[0].data(), got[0].size(), platform::MakeStopToken());
    EXPECT_EQ(read.kind, platform::Notification::Kind::Job);
    EXPECT_EQ(read.path, folder + "/" + name);
    EXPECT_EQ(run.out.find("已复制"), std::string::npos) << run;
  }
}

TEST_F(NotifyTest, AFileElsewhereIsCopiedIntoTheJobFolderAndTheCopyAnnounced) {
  // As the README shows it: a document of the user's, given relative to the working folder.
  const std::string letter = Path("docs/letter.pdf");
  const std::string content = "%PDF-1.4\n" + cli_test::PostScriptPage();
  cli_test::WriteBytes(letter, content);
  const CliRun run = Run({"notify", "docs/letter.pdf"});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(cli_test::ReadBytes(letter), content) << "the user's file stays as it was";

  const std::vector<std::string> got = Received();
  ASSERT_EQ(got.size(), 1u);
  const platform::Notification read =
      platform::ReadNotification(got[0].data(), got[0].size(), platform::MakeStopToken());
  const std::string copy = read.path;
  ASSERT_EQ(copy.rfind(JobFolder() + "/jobcopy-", 0), 0u) << copy;
  EXPECT_TRUE(copy.ends_with(".pdf")) << copy;
  EXPECT_TRUE(intake::IsWaitingJobName(copy.substr(JobFolder().size() + 1))) << copy;
  EXPECT_EQ(cli_test::ReadBytes(copy), content);
  struct stat st {};
  ASSERT_EQ(stat(JobFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "made private";
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // stdout says where the copy is.
  EXPECT_NE(run.out.find("已复制到任务文件夹（原文件保持不变）：" + copy + "\n"), std::string::npos)
      << run;
}

TEST_F(NotifyTest, RefusesWhatTheListenerCouldNotTake) {
  const std::string folder = MakeJobFolder();
  cli_test::WriteBytes(Path("real.ps"), cli_test::PostScriptPage());
  cli_test::WriteBytes(Path("notes.txt"), "not a document");
  ASSERT_EQ(symlink(Path("real.ps").c_str(), Path("link.ps").c_str()), 0);
  // In the job folder already, with a path over 199 letters: nothing to copy, nothing sent.
  const std::string deep = folder + "/" + std::string(200, 'x') + ".ps";
  cli_test::WriteBytes(deep, cli_test::PostScriptPage());
  std::filesystem::create_directories(Path("docs"));
  for (const std::string& job :
       {Path("missing.ps"), Path("link.ps"), Path("notes.txt"), Path("docs"), deep}) {
    const CliRun run = Run({"notify", job});
    EXPECT_EQ(run.exitCode, 1) << job << "\n" << run;
    EXPECT_NE(run.err, "") << job;
    EXPECT_TRUE(Received().empty()) << job;
  }
  EXPECT_TRUE(std::filesystem::exists(deep)) << "the job itself is left alone";
  // No copy of anything refused stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().string(), deep);
  }
}

}  // namespace
