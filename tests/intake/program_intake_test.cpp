// The real program takes print jobs from its start: a PostScript file announced on its port is
// converted while the editor runs (its send dialog then waits for the user).
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "account/account_file.h"
#include "intake/intake_fixture.h"
#include "platform/profile.h"

namespace {

using namespace std::chrono_literals;

// Whether someone holds UDP port `port` on 127.0.0.1.
bool PortTaken(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A UDP port has one holder unless sharing is asked for, so a bind that fails is read as the
  // port being in use. The probe's own hold ends with the close below.
  const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
  close(fd);
  return taken;
}

// Polls every 20 ms. The condition is tested before the clock, so it is evaluated at least once
// even with a limit of zero.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(ProgramIntake, AJobAnnouncedToTheRunningEditorIsConverted) {
  QTemporaryDir folder, runtime;
  ASSERT_TRUE(folder.isValid() && runtime.isValid());
  const std::string programFolder = folder.path().toStdString();
  const std::string account = programFolder + "/kevper.ini";
  platform::WriteProfileString(account::kUserSection, account::kUserKey, "tester@varnel.example",
                               account);
  platform::WriteProfileString(account::kPasswordSection, account::kPasswordKey, "x1y2", account);
  const int port = intake_test::FreeUdpPort();
  ASSERT_NE(port, 0);
  const std::string registry = programFolder + "/registry.ini";
  intake_test::WriteBytes(registry,
                          "[SOFTWARE\\Brimcor\\Kevport]\nport=" + std::to_string(port) + "\n");
  // Both registry entries name the same file, so the chosen port is found whichever of the two the
  // program reads.
  intake_test::WriteBytes(programFolder + "/settings.ini",
                          "[registry]\nfile=" + registry + "\nuser_file=" + registry + "\n");

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VARNEL_PROGRAM_FOLDER", folder.path());
  env.insert("XDG_DATA_HOME", folder.path() + "/data");  // never the real user's waiting jobs
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(VARNEL_BINARY, {});
  ASSERT_TRUE(program.waitForStarted());
  // Declared after the process and the folders, so it is destroyed first: a failed ASSERT, which
  // returns early, still ends the program before its folders are deleted. It gets ten seconds to
  // end by itself, then is killed.
  struct Stop {
    QProcess& process;
    ~Stop() {
      process.terminate();
      if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
      }
    }
  } stop{program};

  // UDP keeps nothing for a port that nobody has bound, and the job is announced only once, so the
  // send must wait for the listener.
  ASSERT_TRUE(WaitFor([&] { return PortTaken(port); })) << "the editor's listener never bound";
  // The editor takes jobs only from the private job folder, where the printer writes them.
  const std::string jobs = folder.path().toStdString() + "/data/varnel/jobs";
  std::filesystem::create_directories(jobs);
  // The mode of a newly created folder depends on the umask; this sets it to owner-only whatever
  // that is.
  chmod(jobs.c_str(), 0700);
  const std::string job = jobs + "/打印 任务.ps";
  intake_test::WriteBytes(job, intake_test::PostScript(1));
  ASSERT_TRUE(intake_test::SendDatagram(port, intake_test::Notification(job)));
  // The job exists before it is announced, so this cannot hold too early. Only the .tiff, named
  // after the whole job name including .ps, is expected to remain.
  ASSERT_TRUE(WaitFor([&] {
    return !intake_test::Exists(job) && !intake_test::Exists(job + ".tif") &&
           !intake_test::Exists(job + ".pdf");
  }));
  intake_test::TiffFacts fax = intake_test::ReadTiff(job + ".tiff");
  EXPECT_EQ(fax.pages, 1);
  EXPECT_EQ(fax.compression, COMPRESSION_CCITTFAX3);
  EXPECT_EQ(program.state(), QProcess::Running);
}

}  // namespace
