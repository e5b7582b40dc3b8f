// What `cmake --install` puts in place for CUPS: the backend (owner-only, so CUPS runs it as
// root) and a printer description that CUPS's own checker accepts; and the printer scripts
// when no CUPS server answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "support/cups_server.h"
#include "support/file_bytes.h"

namespace {

TEST(PrinterInstall, PutsTheBackendAndThePpdWhereCupsFindsThem) {
  QTemporaryDir stage;
  ASSERT_TRUE(stage.isValid());
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(
      "cmake", {"--install", VARNEL_BUILD_DIR, "--prefix", stage.path(), "--component", "printer"});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

  struct stat st {};
  const std::string backend = stage.filePath("lib/cups/backend/varnel").toStdString();
  ASSERT_EQ(stat(backend.c_str(), &st), 0) << backend;
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The cover module lies where the installed backend's run path looks for it.
  const std::string module = stage.filePath("lib/varnel/libvarnel_covers.so").toStdString();
  ASSERT_EQ(stat(module.c_str(), &st), 0) << module;
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  QProcess readelf;
  readelf.start("readelf", {"-d", QString::fromStdString(backend)});
  ASSERT_TRUE(readelf.waitForFinished(30000));
  const std::string dynamic = readelf.readAll().toStdString();
  const size_t origin = dynamic.find("$ORIGIN/");
  ASSERT_NE(origin, std::string::npos) << dynamic;
  const std::string runPath = dynamic.substr(origin + 7, dynamic.find(']', origin) - origin - 7);
  EXPECT_EQ(
      access((stage.filePath("lib/cups/backend").toStdString() + runPath + "/libvarnel_covers.so")
                 .c_str(),
             R_OK),
      0)
      << runPath;
  const std::string ppd = stage.filePath("share/ppd/varnel/varnel-fax.ppd").toStdString();
  ASSERT_EQ(stat(ppd.c_str(), &st), 0) << ppd;
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  if (access("/usr/bin/cupstestppd", X_OK) != 0) GTEST_SKIP() << "cupstestppd is not installed";
  QProcess check;
  check.setProcessChannelMode(QProcess::MergedChannels);
  check.start("/usr/bin/cupstestppd", {QString::fromStdString(ppd)});
  ASSERT_TRUE(check.waitForFinished(60000));
  const std::string report = check.readAll().toStdString();
  EXPECT_EQ(check.exitCode(), 0) << report;
  EXPECT_EQ(report.find("WARN"), std::string::npos) << report;
}

// A fax server starts the backend for every job. A job without a cover page starts without the
// drawing libraries (Qt, OpenCV; loaded only when a job asks for a cover), without libcups and
// the TLS and directory libraries behind it, and without libtiff's codec libraries: together
// they cost each job more than its reading of the settings, account and log.
TEST(PrinterInstall, TheBackendStartsWithoutTheDrawingLibraries) {
  QProcess backend;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LD_DEBUG", "libs");
  backend.setProcessEnvironment(environment);
  backend.start(QString::fromStdString(VARNEL_BUILD_DIR "/backend/varnel"), {});
  ASSERT_TRUE(backend.waitForFinished(60000));
  EXPECT_EQ(backend.exitCode(), 0);
  const std::string loaded = backend.readAllStandardError().toStdString();
  ASSERT_NE(loaded.find("calling init:"), std::string::npos) << loaded;
  for (const char* library : {"libQt6Gui.so", "libQt6Core.so", "libopencv_core.so",
                              "libopencv_imgproc.so", "libcups.so", "libgnutls.so", "libwebp.so"}) {
    EXPECT_EQ(loaded.find(library), std::string::npos) << library;
  }
}

// The scripts with no server to talk to: one named by CUPS_SERVER, or the client's own default
// (made a closed loopback port through a client.conf in a home folder of the test, so the
// system's server is never asked).
struct StoppedServerCase {
  const char* name;
  const char* script;
  bool byCupsServer;     // CUPS_SERVER names the server, else client.conf does
  const char* expected;  // how to start it
};

void PrintTo(const StoppedServerCase& c, std::ostream* out) { *out << c.name; }

class StoppedServerTest : public ::testing::TestWithParam<StoppedServerCase> {};

TEST_P(StoppedServerTest, ScriptsSayTheServerIsNotRunningAndFail) {
  const StoppedServerCase& c = GetParam();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const int port = cups_detail::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const QString server = QString("127.0.0.1:%1").arg(port);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.insert("LC_ALL", "C.UTF-8");
  if (c.byCupsServer) {
    environment.insert("CUPS_SERVER", server);
  } else {
    environment.remove("CUPS_SERVER");
    test_support::WriteBytes(home.filePath(".cups/client.conf").toStdString(),
                             "ServerName " + server.toStdString() + "\n");
  }
  auto run = [&](const QString& program, const QStringList& arguments, QString* errors) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    return std::make_pair(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                          out);
  };
  if (!c.byCupsServer) {
    // Never the system's server: only where the client really takes client.conf's.
    if (access("/usr/bin/lpstat", X_OK) != 0) GTEST_SKIP() << "lpstat is not installed";
    const QString named = run("/usr/bin/lpstat", {"-H"}, nullptr).second.trimmed();
    if (named != server) GTEST_SKIP() << "the client ignores client.conf: " << named.toStdString();
  }

  QString errors;
  const auto [status, output] =
      run("/bin/bash", {QString(VARNEL_SOURCE_DIR "/scripts/") + c.script}, &errors);
  const std::string err = errors.toStdString(), out = output.toStdString();
  EXPECT_EQ(status, 1) << out << err;
  EXPECT_NE(err.find("CUPS server"), std::string::npos) << err;
  EXPECT_NE(err.find("is not running"), std::string::npos) << err;
  EXPECT_NE(err.find(c.expected), std::string::npos) << err;
  // Neither a client's bare error nor a false all-clear.
  EXPECT_EQ(err.find("Bad file descriptor"), std::string::npos) << err;
  EXPECT_EQ((out + err).find("nothing to do"), std::string::npos) << out << err;
  EXPECT_EQ((out + err).find("backend"), std::string::npos) << out << err;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, StoppedServerTest,
    ::testing::Values(
        StoppedServerCase{"InstallByCupsServer", "install-printer", true, "CUPS_SERVER"},
        StoppedServerCase{"RemoveByCupsServer", "remove-printer", true, "CUPS_SERVER"},
        StoppedServerCase{"InstallLocal", "install-printer", false, "sudo systemctl start cups"},
        StoppedServerCase{"RemoveLocal", "remove-printer", false, "sudo systemctl start cups"}),
    [](const ::testing::TestParamInfo<StoppedServerCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
