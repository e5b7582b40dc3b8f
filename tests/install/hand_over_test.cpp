// `varnel FILE` with two real copies of the program: the file opens at start, and a later start
// hands its file to the copy that runs.
#include <QImage>

#include "install/program_run.h"

namespace {

QString MakePicture(const QString& path, QColor colour) {
  QImage picture(90, 60, QImage::Format_RGB32);
  picture.fill(colour);
  EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
  return path;
}

QStringList LinesAfter(const QStringList& report, const QString& line) {
  const qsizetype at = report.indexOf(line);
  return at < 0 ? QStringList() : report.mid(at + 1);
}

}  // namespace

TEST(HandOver, AFileOnTheCommandLineOpensAtStart) {
  ProgramPlace place;
  MakePicture(QDir(place.WorkFolder()).filePath("第一 页.png"), Qt::blue);
  // Relative to the folder the program is started in.
  ProgramRun first(VARNEL_BINARY, {"第一 页.png"}, place.Environment(), place.WorkFolder());
  const QString opened = "opened " + QDir(place.WorkFolder()).filePath("第一 页.png");
  EXPECT_TRUE(place.WaitForLine(opened)) << place.Report().join('\n').toStdString();
  EXPECT_TRUE(first.Running());
}

TEST(HandOver, ALaterStartHandsItsFileToTheRunningCopyAndLeaves) {
  ProgramPlace place;
  ProgramRun first(VARNEL_BINARY, {}, place.Environment(), place.WorkFolder());
  ASSERT_TRUE(place.WaitForLine("ready")) << place.Report().join('\n').toStdString();

  // A relative path, given in another folder than the running copy's; made absolute as it is
  // (a ".." is left to the file system, which knows where a symbolic link leads).
  QDir(place.Root()).mkpath("other");
  const QString other = QDir(place.Root()).filePath("other");
  MakePicture(QDir(place.WorkFolder()).filePath("b 传真.png"), Qt::red);
  {
    ProgramRun second(VARNEL_BINARY, {"../work/b 传真.png"}, place.Environment(), other);
    EXPECT_EQ(second.ExitCode(), 0);
  }
  const QString openedB = "opened " + other + "/../work/b 传真.png";
  EXPECT_TRUE(place.WaitForLine(openedB)) << place.Report().join('\n').toStdString();

  // A start without a file leaves at once and changes nothing; the next file opens after b.
  {
    ProgramRun third(VARNEL_BINARY, {}, place.Environment(), other);
    EXPECT_EQ(third.ExitCode(), 0);
  }
  const QString c = MakePicture(QDir(place.WorkFolder()).filePath("c.png"), Qt::green);
  {
    ProgramRun fourth(VARNEL_BINARY, {c}, place.Environment(), other);
    EXPECT_EQ(fourth.ExitCode(), 0);
  }
  ASSERT_TRUE(place.WaitForLine("opened " + c));
  EXPECT_EQ(LinesAfter(place.Report(), "ready").join('\n').toStdString(),
            (openedB + "\nopened " + c).toStdString());
  EXPECT_TRUE(first.Running());
}

TEST(HandOver, SeveralFilesOpenAsOneDocumentAtStartAndWhenHandedOver) {
  ProgramPlace place;
  const QDir work(place.WorkFolder());
  const QString a = MakePicture(work.filePath("a.png"), Qt::blue);
  const QString b = MakePicture(work.filePath("b.png"), Qt::red);
  ProgramRun first(VARNEL_BINARY, {"a.png", "b.png"}, place.Environment(), place.WorkFolder());
  ASSERT_TRUE(place.WaitForLine("added " + b)) << place.Report().join('\n').toStdString();
  const QString c = MakePicture(work.filePath("c.png"), Qt::green);
  const QString d = MakePicture(work.filePath("d.png"), Qt::yellow);
  {
    ProgramRun second(VARNEL_BINARY, {c, d}, place.Environment(), place.WorkFolder());
    EXPECT_EQ(second.ExitCode(), 0);
  }
  ASSERT_TRUE(place.WaitForLine("added " + d)) << place.Report().join('\n').toStdString();
  EXPECT_EQ(LinesAfter(place.Report(), "ready").join('\n').toStdString(),
            ("opened " + c + "\nadded " + d).toStdString());
  EXPECT_TRUE(place.Report().contains("opened " + a));
}

TEST(HandOver, AMissingFileIsHandedOverAndReportedByTheRunningCopy) {
  ProgramPlace place;
  ProgramRun first(VARNEL_BINARY, {}, place.Environment(), place.WorkFolder());
  ASSERT_TRUE(place.WaitForLine("ready")) << place.Report().join('\n').toStdString();
  const QString missing = QDir(place.WorkFolder()).filePath("missing.png");
  {
    ProgramRun second(VARNEL_BINARY, {missing}, place.Environment(), place.WorkFolder());
    EXPECT_EQ(second.ExitCode(), 0);
  }
  // The open sequence's own message, shown by the running copy.
  EXPECT_TRUE(place.WaitForLine("message 消息 载入图像失败"))
      << place.Report().join('\n').toStdString();
  EXPECT_TRUE(first.Running());
}

TEST(HandOver, ABadCommandLineIsRefused) {
  ProgramPlace place;
  for (const QStringList& arguments :
       {QStringList{"--no-such-option"}, QStringList{"a.png", "-x"}}) {
    ProgramRun run(VARNEL_BINARY, arguments, place.Environment(), place.WorkFolder());
    EXPECT_EQ(run.ExitCode(), 2) << arguments.join(' ').toStdString();
  }
  EXPECT_TRUE(place.Report().isEmpty()) << "nothing started";
}

// --help and --version answer on stdout and leave: no window, no display needed (a display
// that cannot be reached would end a program that starts one).
TEST(HandOver, HelpAndVersionAnswerWithoutADisplay) {
  ProgramPlace place;
  QProcessEnvironment env = place.Environment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  struct Case {
    QStringList arguments;
    QString start;  // how stdout begins
  };
  for (const Case& c :
       {Case{{"--help"}, QString::fromUtf8("用法：varnel [文件...]")},
        Case{{"-h"}, QString::fromUtf8("用法：varnel [文件...]")},
        Case{{"picture.png", "--help"}, QString::fromUtf8("用法：varnel [文件...]")},
        Case{{"--version"}, QString::fromUtf8("Varnel图像编辑器 1.0\n")}}) {
    ProgramRun run(VARNEL_BINARY, c.arguments, env, place.WorkFolder());
    EXPECT_EQ(run.ExitCode(), 0) << c.arguments.join(' ').toStdString();
    const QString out = QString::fromUtf8(run.Process().readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(c.start)) << out.toStdString();
  }
  EXPECT_TRUE(place.Report().isEmpty()) << "nothing started";
}
