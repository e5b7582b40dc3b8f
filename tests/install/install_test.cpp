// cmake --install of this build into a temporary prefix: the layout, the desktop entry, and the
// installed program started from elsewhere.
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

#include "install/program_run.h"

namespace {

// Installs the built program once into a temporary prefix, then inspects the files there and
// starts the installed programs from other folders. The suite setup stores its outcome in static
// members, and SetUp turns it into a skip or a failure before each test body. File modes are read
// with lstat, so a symbolic link reports its own mode and not its target's, and a path that cannot
// be read gives 0. The tests share one prefix, so a test that changes it has to put it back.
mode_t ModeOf(const QString& path) {
  struct stat info {};
  if (lstat(path.toLocal8Bit().constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The program's parts of the build (components "editor" and "command-line"), installed once
// for all tests here.
class InstallTest : public ::testing::Test {
 protected:
  // Only records what happened: a cmake that cannot be started fills why_, which skips the tests,
  // while a failed install clears installed_, which fails them with the collected output.
  static void SetUpTestSuite() {
    prefix_ = new QTemporaryDir;
    installed_ = true;
    for (const char* component : {"editor", "command-line"}) {
      QProcess install;
      install.setProcessChannelMode(QProcess::MergedChannels);
      install.start("cmake", {"--install", VARNEL_BUILD_DIR, "--prefix", prefix_->path(),
                              "--component", component});
      if (!install.waitForStarted()) {
        why_ = "cmake cannot be started";
        return;
      }
      install.waitForFinished(300000);
      output_ += QString::fromLocal8Bit(install.readAll());
      // The exit code means something only after a normal exit, so both are checked; one failed
      // component keeps the flag false whatever the next one does.
      installed_ =
          installed_ && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    }
  }
  // Deleting the QTemporaryDir removes the whole installed tree.
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override {
    // Tested before installed_, which is still true when cmake could not be started.
    if (!why_.isEmpty()) GTEST_SKIP() << why_.toStdString();
    ASSERT_TRUE(installed_) << output_.toStdString();
  }
  static QString Installed(const QString& relative) {
    return QDir(prefix_->path()).filePath(relative);
  }

  // A pointer, so that the folder is made and removed with the suite and not with the process.
  // Installed() may be called only between those two points.
  static inline QTemporaryDir* prefix_ = nullptr;
  static inline QString why_;
  static inline QString output_;
  static inline bool installed_ = false;
};

struct Entry {
  const char* path;
  mode_t mode;
};

}  // namespace

TEST_F(InstallTest, LaysOutTheProgramArtworkEntryAndIcons) {
  const Entry entries[] = {
      {"bin/varnel", 0755},
      {"bin/varnel-fax", 0755},
      {"libexec/varnel/varnel-fax-commands", 0755},
      {"share/varnel/toolbar.bmp", 0644},
      {"share/applications/varnel.desktop", 0644},
  };
  for (const Entry& entry : entries) {
    const QString path = Installed(entry.path);
    EXPECT_TRUE(QFileInfo(path).isFile()) << entry.path;
    EXPECT_EQ(ModeOf(path), entry.mode) << entry.path;
  }
  QFile strip(Installed("share/varnel/toolbar.bmp"));
  QFile source(VARNEL_SOURCE_DIR "/src/resources/toolbar.bmp");
  // Without this, two files that fail to open would both read as empty and compare equal.
  ASSERT_TRUE(strip.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
  EXPECT_EQ(strip.readAll(), source.readAll());

  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString path =
        Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/varnel.png").arg(size));
    // Both %1 take the same number: size 48 gives share/icons/hicolor/48x48/apps/varnel.png.
    QImageReader icon(path);
    EXPECT_EQ(icon.format(), "png") << path.toStdString();
    EXPECT_EQ(icon.size(), QSize(size, size)) << path.toStdString();
    EXPECT_EQ(ModeOf(path), 0644u) << path.toStdString();
  }
}

TEST_F(InstallTest, TheDesktopEntryIsCleanAndOpensPictures) {
  const QString entry = Installed("share/applications/varnel.desktop");
  const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
  if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start(validator, {entry});
  ASSERT_TRUE(validate.waitForFinished(60000));
  EXPECT_EQ(validate.exitCode(), 0);
  // The validator can print warnings or hints and still exit with 0, so the output is checked as
  // well.
  EXPECT_EQ(validate.readAll(), QByteArray()) << "not even hints";

  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  EXPECT_TRUE(lines.contains("Exec=varnel %F"));
  EXPECT_TRUE(lines.contains("Icon=varnel"));
  QStringList types;
  for (const QString& line : lines) {
    // mid(9) drops "MimeType=", and SkipEmptyParts drops the empty piece after a closing
    // semicolon.
    if (line.startsWith("MimeType=")) types = line.mid(9).split(';', Qt::SkipEmptyParts);
  }
  for (const char* type :
       {"image/jpeg", "image/png", "image/bmp", "image/tiff", "application/pdf"}) {
    EXPECT_TRUE(types.contains(type)) << type;
  }
}

// The install refreshed the folder's MIME cache, where desktops look for "Open with".
TEST_F(InstallTest, OpenWithOffersTheProgramForPictures) {
  if (QStandardPaths::findExecutable("update-desktop-database").isEmpty()) {
    GTEST_SKIP() << "update-desktop-database is not installed";
  }
  QFile cache(Installed("share/applications/mimeinfo.cache"));
  ASSERT_TRUE(cache.open(QIODevice::ReadOnly)) << "no MIME cache written";
  const QStringList lines = QString::fromUtf8(cache.readAll()).split('\n');
  for (const char* type :
       {"image/jpeg", "image/png", "image/bmp", "image/tiff", "application/pdf"}) {
    bool offered = false;
    for (const QString& line : lines) {
      // A cache line looks like "image/png=varnel.desktop;". The "=" in the prefix keeps a longer
      // type name from matching.
      if (line.startsWith(QString(type) + "=")) offered = line.contains("varnel.desktop");
    }
    EXPECT_TRUE(offered) << type;
  }
}

// The installed varnel-fax runs scan itself and finds its companion in libexec/varnel,
// varnel-fax-commands, for the other subcommands.
TEST_F(InstallTest, TheInstalledCommandLineRunsEveryCommand) {
  ProgramPlace place;
  for (const char* command : {"scan", "render", "log"}) {
    QProcess run;
    run.setProcessEnvironment(place.Environment());
    run.setWorkingDirectory(place.WorkFolder());
    run.start(Installed("bin/varnel-fax"), {command, "--help"});
    ASSERT_TRUE(run.waitForFinished(60000)) << command;
    EXPECT_EQ(run.exitCode(), 0) << command << ": " << run.readAllStandardError().toStdString();
    // The usage line must name the subcommand, so an answer from the wrong one, or the general
    // help, fails.
    EXPECT_TRUE(run.readAllStandardOutput().startsWith(
        QStringLiteral("用法：varnel-fax %1").arg(command).toUtf8()))
        << command;
  }
}

TEST_F(InstallTest, TheInstalledProgramFindsItsToolbarFromAnyFolder) {
  ProgramPlace place;  // its work folder and program folder hold no toolbar.bmp
  // Started in a folder outside the prefix, so a toolbar looked up relative to the current folder
  // would not be found.
  ProgramRun run(Installed("bin/varnel"), {}, place.Environment(), place.WorkFolder());
  ASSERT_TRUE(place.WaitForLine("ready")) << place.Report().join('\n').toStdString();
  EXPECT_TRUE(place.Report().contains("toolbar " + Installed("share/varnel/toolbar.bmp")))
      << place.Report().join('\n').toStdString();
}

// bin/ that this user cannot write (root writes anywhere, so as root the program runs as
// nobody): the program keeps its files in $XDG_DATA_HOME/varnel, made private.
TEST_F(InstallTest, AReadOnlyProgramFolderMovesTheFilesToTheUserDataFolder) {
  const bool root = geteuid() == 0;
  QString setpriv;
  if (root) {
    setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is needed to run the program as nobody";
  }
  const uid_t user = root ? 65534 : geteuid();
  const gid_t group = root ? 65534 : getegid();
  // ProgramPlace is not used here, because its environment sets VARNEL_PROGRAM_FOLDER and so would
  // settle the very choice under test.
  QTemporaryDir place;
  ASSERT_TRUE(place.isValid());
  QDir(place.path()).mkpath("data/varnel");
  QDir(place.path()).mkpath("runtime");
  QDir(place.path()).mkpath("config");
  const QString dataFolder = place.filePath("data/varnel");
  StoreAccount(dataFolder);
  UseTestListenerPort(dataFolder);
  // Created empty beforehand: as root, the enclosing folder stays root's, so the program running
  // as nobody could not create the report there itself.
  QFile(place.filePath("report.txt")).open(QIODevice::WriteOnly);
  // Found with a looser mode: the program tightens it.
  chmod(dataFolder.toLocal8Bit().constData(), 0755);
  if (root) {
    // QTemporaryDir makes folders with mode 0700; without this, nobody could reach neither its
    // data nor the installed program.
    chmod(place.path().toLocal8Bit().constData(), 0755);
    chmod(prefix_->path().toLocal8Bit().constData(), 0755);
    for (const char* name :
         {"data", "data/varnel", "data/varnel/kevper.ini", "data/varnel/settings.ini",
          "data/varnel/registry.ini", "runtime", "config", "report.txt"}) {
      ASSERT_EQ(chown(place.filePath(name).toLocal8Bit().constData(), user, group), 0) << name;
    }
  }
  const QString bin = Installed("bin");
  // Takes the write permission from the owner too. Nothing between here and the chmod that
  // restores it may return early, so no ASSERT belongs there.
  if (!root) chmod(bin.toLocal8Bit().constData(), 0555);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A value inherited from the caller's environment would name the program folder directly.
  env.remove("VARNEL_PROGRAM_FOLDER");
  env.insert("XDG_DATA_HOME", place.filePath("data"));
  env.insert("XDG_CONFIG_HOME", place.filePath("config"));
  env.insert("XDG_RUNTIME_DIR", place.filePath("runtime"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VARNEL_TEST_REPORT", place.filePath("report.txt"));
  QStringList report;
  {
    // setpriv replaces itself with the program, so the process that ProgramRun watches and stops
    // is the program itself.
    ProgramRun run(root ? setpriv : Installed("bin/varnel"),
                   root ? QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                      Installed("bin/varnel")}
                        : QStringList{},
                   env, place.path());
    // Also ends when the program has quit, so a failed start does not wait out the full minute.
    // The last report read stays in `report` for the checks below.
    ProcessUntil(
        [&] {
          QFile file(place.filePath("report.txt"));
          file.open(QIODevice::ReadOnly);
          report = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
          return report.contains("ready") || !run.Running();
        },
        60000);
  }
  // Files in bin/ can be deleted only while it is writable, so the temporary prefix could not be
  // cleaned up otherwise.
  if (!root) chmod(bin.toLocal8Bit().constData(), 0755);
  EXPECT_TRUE(report.contains("program-folder " + dataFolder)) << report.join('\n').toStdString();
  EXPECT_TRUE(report.contains("ready")) << report.join('\n').toStdString();
  // Down from the 0755 set above: only the owner keeps access.
  EXPECT_EQ(ModeOf(dataFolder), 0700u);
  EXPECT_FALSE(QFileInfo::exists(Installed("bin/kevper.ini")));
}
