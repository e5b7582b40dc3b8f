#pragma once
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sending/submit_fax.h"
#include "shell/command_table.h"

class QAction;
class QLabel;
class QMenuBar;
class QScrollBar;
class QStatusBar;
class QToolBar;

namespace view {
struct AppState;
}  // namespace view

namespace shell {

class CanvasWidget;
class PageStrip;

// The one top-level window: menu bar, canvas (with toolbar and status bar inside it), vertical
// scroll bar at the canvas's right, tray icon. Every command number, from wherever it comes,
// goes through Dispatch and the command table; custom messages arrive as posted events.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 865;
  static constexpr int kHeight = 868;

  // `submitUi` is what 发送, 重新发送 and print jobs show the user (the program gives the send
  // dialog and the progress window; without, a send that must ask sends nothing).
  explicit MainWindow(view::AppState& state, sending::SubmitInterface submitUi = {});
  ~MainWindow() override;

  // Looks `command` up in the command table and runs its handler; unknown numbers do nothing.
  void Dispatch(int command);
  CommandTable& Commands() { return commands_; }

  // Shows the window normally and puts the icon into the tray (when there is a tray).
  void ShowMainWindow();

  // Opens a file given on the command line or handed over by a later start: the window comes
  // to the front (out of the tray too) and the file goes through the open sequence, with its
  // checks and messages, as soon as no dialog of the program is open. With `add` its pages go
  // after the document's instead (the second and later files of one start).
  void OpenHandedOverFile(const std::string& path, bool add = false);

  // Asks "是否保存修改？" (保存 / 不保存 / 取消) when a page has changes that were neither saved
  // nor sent. True when the caller may go on: nothing to lose, 不保存, or 保存 and the save
  // succeeded.
  bool ConfirmDiscardChanges();

  // Grays (false) or enables (true) 发送预览, 发送 and 打印 (a cancelled login grays them).
  void SetSendCommandsEnabled(bool enabled);

  CanvasWidget* Canvas() const { return canvas_; }
  PageStrip* Strip() const { return strip_; }
  QLabel* PageLabel() const { return pageLabel_; }
  QScrollBar* VerticalScrollBar() const { return scrollBar_; }
  QToolBar* Toolbar() const { return toolbar_; }
  QStatusBar* StatusBarWidget() const { return statusBar_; }
  QMenuBar* HelpMenuBar() const { return helpBar_; }
  QMenu* CanvasMenu() const;
  QAction* MenuAction(int command) const;
  QSystemTrayIcon* Tray() const { return tray_; }
  view::AppState& State() const { return state_; }

 signals:
  // The window was closed (退出, or the caption's close box): the program ends.
  void closed();

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildCommandTable();
  void SetListenerRunning(bool running);
  // Starts the print-job listener; its jobs are offered through submitUi_.
  void StartListener();
  void OnScrollAction(int action);
  void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
  void RestoreFromTray();
  void HideToTray();
  void TrackMaximized();
  void CheckLogin();
  // Opens the print jobs' account gate when an account is stored, closes it otherwise.
  void UpdateAccountGate();
  void BringToFront();
  void OpenPendingFiles();

  // Documents of several pages (main_window_pages.cpp).
  void BuildPageStrip();
  void BuildPageCommands();
  // After any change of the pages or of the page shown: the strip and the status line's page.
  void RefreshPages();
  // The status line's "第 n/m 页" (with the thumbnails still to come), hidden for one page.
  void ShowPageLine();
  void ShowPageAt(int index);
  void InsertPagesAt(int before);
  void DeletePageAt(int index);
  void MovePageTo(int from, int to);
  // 文件 → 扫描…: the scan dialog, whose pages are appended to the document as they come.
  void OpenScanDialog();
  // A drop of several files appends them; one file opens as before.
  void DropFiles(const std::vector<std::string>& paths);

  view::AppState& state_;
  sending::SubmitInterface submitUi_;
  CommandTable commands_;
  CanvasWidget* canvas_ = nullptr;
  PageStrip* strip_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QScrollBar* scrollBar_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QMenuBar* helpBar_ = nullptr;
  std::map<int, QAction*> menuActions_;
  QSystemTrayIcon* tray_ = nullptr;
  bool closing_ = false;
  struct PendingFile {
    std::string path;
    bool add = false;
  };
  std::deque<PendingFile> pendingFiles_;  // handed-over files not opened yet, oldest first
  bool openScheduled_ = false;
  bool opening_ = false;
};

}  // namespace shell
