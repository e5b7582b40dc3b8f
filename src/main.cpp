#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "editing/worker_start.h"
#include "intake/job_listener.h"
#include "platform/message_box.h"
#include "platform/message_box_ui.h"
#include "platform/program_folder.h"
#include "platform/single_instance_ui.h"
#include "platform/test_report.h"
#include "platform/unowned_dialog_ui.h"
#include "resources/strings.h"
#include "sending/send_fax_dialog.h"
#include "shell/main_window.h"
#include "view/app_state.h"
#include "view/large_page_allocator.h"

namespace {

constexpr const char* kUsage =
    "用法：varnel [文件...]\n"
    "启动 Varnel图像编辑器；给出图像文件（JPEG、PNG、BMP、TIFF）或 PDF 时打开它，\n"
    "给出几个文件时把它们依次作为同一文档的各页打开。\n"
    "编辑器已在运行时，文件交给它打开，本次启动随即结束。\n"
    "\n"
    "  -h, --help     显示本说明\n"
    "      --version  显示版本\n"
    "      --         其后的参数都是文件名\n"
    "\n"
    "退出状态：0 正常结束，1 无法把文件交给正在运行的编辑器，2 命令行有误。\n"
    "传真的命令行工具是 varnel-fax（见 varnel-fax --help）。\n";

// --help and --version are answered before the application object exists: they need no
// display and start no window. Only what stands before "--" counts as an option.
bool AnswersAtOnce(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") return false;
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (argument == "--version") {
      std::printf("%s %s\n", res::kTitle, res::kVersion);
      return true;
    }
  }
  return false;
}

// `varnel [FILE...]`: the files to open as one document (the first opened, the pages of the
// others added), made absolute (a later copy hands them to a running one whose current folder
// differs). Qt's own options are gone by now. Returns false for a bad command line, with the
// reason on stderr.
bool ReadCommandLine(const QStringList& arguments, std::vector<std::string>& paths) {
  QStringList files;
  bool options = true;
  for (const QString& argument : arguments.mid(1)) {
    if (options && argument == QStringLiteral("--")) {
      options = false;
    } else if (options && argument.startsWith('-') && argument.size() > 1) {
      std::fprintf(stderr, "varnel: 未知选项 %s\n用法：varnel [文件...]（详见 varnel --help）\n",
                   qPrintable(argument));
      return false;
    } else {
      files << argument;
    }
  }
  // Not cleaned: "link/../x" is for the file system to resolve, not for text rules.
  for (const QString& name : files) {
    paths.push_back(
        (QFileInfo(name).isAbsolute() ? name : QDir::currentPath() + '/' + name).toStdString());
  }
  return true;
}

// From the window's start to its end, message boxes are the window's. At its end, workers
// still running publish into the page and the history: they end first. A worker may be waiting
// for a box or dialog on this thread: boxes asked for from then on go to stderr, the window
// being gone, and those still open are closed so nobody waits for an answer that will not
// come. Events keep flowing (without spinning) until the last ends.
class WorkEndsBeforeTheWindow {
 public:
  explicit WorkEndsBeforeTheWindow(shell::MainWindow& window) {
    platform::InstallWidgetMessageHandler(&window);
    if (platform::TestReportWanted()) {
      // Tests that start the program as a process see its message boxes in the report too.
      platform::MessageHandler show = platform::SetMessageHandler(nullptr);
      platform::SetMessageHandler([show](const platform::MessageRequest& request) {
        platform::ReportForTests("message " + request.caption + " " + request.text);
        show(request);
      });
    }
  }
  ~WorkEndsBeforeTheWindow() {
    platform::SetMessageHandler(nullptr);
    sending::EndSendFaxUi();
    platform::CloseUnownedDialogs();
    QEventLoop waiting;
    std::thread waiter([&waiting] {
      editing::WaitForWorkers();
      // The job listener too: a converter still running is stopped, its job file kept.
      intake::EndJobListener();
      QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec();
    waiter.join();
  }
  WorkEndsBeforeTheWindow(const WorkEndsBeforeTheWindow&) = delete;
  WorkEndsBeforeTheWindow& operator=(const WorkEndsBeforeTheWindow&) = delete;
};

// Files that later starts hand over go to the window while it exists.
class FilesHandedOver {
 public:
  FilesHandedOver(platform::SingleInstance& instance, shell::MainWindow& window)
      : instance_(instance) {
    instance_.SetFileHandler(
        [&window](const std::string& path, bool add) { window.OpenHandedOverFile(path, add); });
  }
  ~FilesHandedOver() { instance_.SetFileHandler(nullptr); }
  FilesHandedOver(const FilesHandedOver&) = delete;
  FilesHandedOver& operator=(const FilesHandedOver&) = delete;

 private:
  platform::SingleInstance& instance_;
};

}  // namespace

int main(int argc, char** argv) {
  if (AnswersAtOnce(argc, argv)) return 0;
  view::UseLargePagesForImages();
  QApplication app(argc, argv);
  std::vector<std::string> files;
  if (!ReadCommandLine(QCoreApplication::arguments(), files)) return 2;
  // The window is hidden, not closed, while it sits in the tray; closing a message box then
  // must not end the program. It ends when the main window is closed.
  app.setQuitOnLastWindowClosed(false);

  // The interface is Chinese whatever the locale: Qt's own buttons and file dialogs too.
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(&qtTexts);
  }

  // A second copy leaves at once and shows nothing. Without a file it leaves the first alone;
  // with one it hands the file to the first, which opens it and comes to the front.
  platform::SingleInstance instance(res::kClassName, res::kTitle);
  if (!instance.Claim()) {
    for (size_t i = 0; i < files.size(); ++i) {
      std::string error;
      if (!instance.HandOverFile(files[i], error, i > 0)) {
        std::fprintf(stderr, "varnel: %s\n", error.c_str());
        return 1;
      }
    }
    return 0;
  }
  if (platform::TestReportWanted()) {
    platform::ReportForTests("program-folder " + platform::GetProgramFolder());
  }

  view::AppState& state = view::TheAppState();
  int code = 0;
  {
    shell::MainWindow window(state, sending::SendFaxUi());
    const WorkEndsBeforeTheWindow ending(window);
    QObject::connect(
        &window, &shell::MainWindow::closed, &app, [&app] { app.exit(0); }, Qt::QueuedConnection);
    window.ShowMainWindow();
    const FilesHandedOver handedOver(instance, window);
    for (size_t i = 0; i < files.size(); ++i) window.OpenHandedOverFile(files[i], i > 0);
    platform::ReportForTests("ready");
    code = app.exec();
  }
  state.History.reset();
  return code;
}
