#pragma once
// Command-line tests: the real varnel-fax executable run as a process, with a program folder,
// data folder (XDG_DATA_HOME), config folder and registry files of the test's own. The test
// process itself uses the same folders, so it can write the account file and read the send log
// the child wrote.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "platform/profile.h"
#include "support/file_bytes.h"
#include "support/program_folder_test.h"

namespace cli_test {

inline constexpr const char* kUser = "alice@varnel.example";
inline constexpr const char* kPassword = "pw-Zk9!fax-secret";
inline constexpr const char* kIntake = "intake@varnel.example";

using test_support::ReadBytes;
using test_support::WriteBytes;

// The lines of a text, without their line ends; no empty last line.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t end = line.find('\t', start);
    fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

// A one-page PostScript document with a frame and a word, so its fax has black pixels.
inline std::string PostScriptPage() {
  return "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n"
         "/Helvetica findfont 72 scalefont setfont\n"
         "newpath 50 50 moveto 545 50 lineto 545 792 lineto 50 792 lineto closepath 4 "
         "setlinewidth stroke\n100 600 moveto (Fax) show showpage\n%%EOF\n";
}

struct CliRun {
  bool started = false;
  bool normalExit = false;  // false: ended by a signal
  int exitCode = -1;
  std::string out, err;
};

// The exit status and both outputs, for failure messages.
inline std::ostream& operator<<(std::ostream& out, const CliRun& run) {
  return out << "exit " << run.exitCode << (run.normalExit ? "" : " (signal)") << "\nstdout:\n"
             << run.out << "stderr:\n"
             << run.err;
}

inline std::string VarnelFax() { return VARNEL_BUILD_DIR "/varnel-fax"; }

}  // namespace cli_test

class CliTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    root_ = dir_.path().toStdString();
    SaveEnv("XDG_DATA_HOME", root_ + "/data");
    SaveEnv("XDG_CONFIG_HOME", root_ + "/config");
    registry_ = root_ + "/registry/registry.ini";
    UseSettings("");
  }
  void TearDown() override {
    for (auto& [name, value] : savedEnv_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    ProgramFolderTest::TearDown();
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string SendLogPath() const { return root_ + "/data/varnel/sent.db"; }

  // settings.ini: this test's registry files, then `extra`.
  void UseSettings(const std::string& extra) {
    WriteSettings("[registry]\nfile=" + registry_ + "\nuser_file=" + root_ +
                  "/config/registry.ini\n" + extra);
  }

  // The first gateway row points at `server` ("127.0.0.1:port"); the account alice with her
  // password is stored; `extra` goes into settings.ini after the row.
  void UseGateway(const std::string& server, const std::string& extra = "") {
    UseSettings("[gateway1]\ndomain=@varnel.example\nserver=" + server +
                "\nmailbox=" + cli_test::kIntake + "\n" + extra);
    std::filesystem::remove(account::AccountFilePath());
    account::EnsureAccountFile();
    Store(account::kUserSection, account::kUserKey, cli_test::kUser);
    Store(account::kPasswordSection, account::kPasswordKey,
          account::EncodePassword(cli_test::kPassword));
  }

  void Store(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::WriteProfileString(section, key, value, account::AccountFilePath()));
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_PROGRAM_FOLDER", QString::fromStdString(root_));
    env.insert("XDG_DATA_HOME", QString::fromStdString(root_ + "/data"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root_ + "/config"));
    env.insert("TMPDIR", QString::fromStdString(TempParent()));
    env.insert("LC_ALL", "C.UTF-8");
    return env;
  }

  // Where the children make their temporary folders, so a test can see what they left.
  std::string TempParent() const {
    const std::string tmp = root_ + "/tmp";
    std::filesystem::create_directories(tmp);
    return tmp;
  }

  std::unique_ptr<QProcess> Start(const std::vector<std::string>& args,
                                  const std::string& program = cli_test::VarnelFax()) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment());
    process->setWorkingDirectory(QString::fromStdString(root_));
    QStringList arguments;
    for (const std::string& arg : args) arguments << QString::fromStdString(arg);
    process->start(QString::fromStdString(program), arguments);
    return process;
  }

  static cli_test::CliRun Finish(QProcess& process, int timeoutMs = 170000) {
    cli_test::CliRun run;
    run.started = process.waitForStarted(20000);
    if (run.started && !process.waitForFinished(timeoutMs)) {
      process.kill();
      process.waitForFinished(5000);
    }
    run.normalExit = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }

  // Runs varnel-fax (or `program`) with `args` in the test's folder and waits for it.
  cli_test::CliRun Run(const std::vector<std::string>& args,
                       const std::string& program = cli_test::VarnelFax()) const {
    std::unique_ptr<QProcess> process = Start(args, program);
    return Finish(*process);
  }

  std::string root_, registry_;

 private:
  void SaveEnv(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};
