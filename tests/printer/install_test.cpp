// What `cmake --install` puts in place for CUPS: the backend (owner-only, so CUPS runs it as
// root) and a printer description that CUPS's own checker accepts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QTemporaryDir>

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

}  // namespace
