#pragma once
// The editor started as a process of its own, isolated from any copy the user runs: its own
// runtime folder (single-instance socket), program folder (account, settings, listener port)
// and a report file (VARNEL_TEST_REPORT) where it writes what it found and opened.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "shell/shell_fixture.h"

// A place for one or more copies of the program: a runtime folder, a program folder with an
// account and a free listener port, and the report file.
class ProgramPlace {
 public:
  ProgramPlace() {
    EXPECT_TRUE(root_.isValid());
    QDir(root_.path()).mkpath("program");
    QDir(root_.path()).mkpath("runtime");
    QDir(root_.path()).mkpath("work");
    StoreAccount(ProgramFolder());  // no login dialog
    UseTestListenerPort(ProgramFolder());
  }
  QString Root() const { return root_.path(); }
  QString ProgramFolder() const { return root_.filePath("program"); }
  QString WorkFolder() const { return root_.filePath("work"); }
  QString ReportPath() const { return root_.filePath("report.txt"); }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_PROGRAM_FOLDER", ProgramFolder());
    env.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VARNEL_TEST_REPORT", ReportPath());
    return env;
  }

  QStringList Report() const {
    QFile file(ReportPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  // Waits (a deadline for failures, not a timing check) until the report holds `line`.
  bool WaitForLine(const QString& line, int ms = 60000) const {
    return ProcessUntil([&] { return Report().contains(line); }, ms);
  }

 private:
  QTemporaryDir root_;
};

// One started copy; stopped when the object goes.
class ProgramRun {
 public:
  ProgramRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
             const QString& workFolder) {
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(workFolder);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    EXPECT_TRUE(process_.waitForStarted(30000)) << program.toStdString();
  }
  ~ProgramRun() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  QProcess& Process() { return process_; }
  bool Running() const { return process_.state() == QProcess::Running; }

  // Waits for the end of a copy that is expected to leave on its own; its exit code, or -1 when
  // it kept running or crashed.
  int ExitCode(int ms = 60000) {
    if (!process_.waitForFinished(ms)) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }

 private:
  QProcess process_;
};
