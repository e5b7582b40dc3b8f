/*
 * Builds the application's window and connects what the user does to the code that carries it out.
 * Menus, toolbar, canvas menu and shortcuts hand over a command number, which is looked up in one
 * table of handlers working on the shared AppState. Posted custom events take a second path
 * through the event override, which suits work that must wait for the event loop. Files handed
 * over from outside wait in a queue until no modal dialog is open. The print-job listener starts
 * and ends with the window, while a gate, set again at login and logout, holds its jobs back until
 * an account is stored.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "account/account_file.h"
#include "account/account_settings_dialog.h"
#include "account/app_log.h"
#include "account/login_dialog.h"
#include "editing/black_white.h"
#include "editing/crop.h"
#include "editing/edit_history.h"
#include "editing/enhance_commands.h"
#include "editing/levels.h"
#include "editing/levels_dialog.h"
#include "editing/rotate_page.h"
#include "editing/seal.h"
#include "files/document_pages.h"
#include "files/image_file_dialog.h"
#include "files/image_files.h"
#include "files/outline_adjust.h"
#include "files/outline_commands.h"
#include "files/print_page.h"
#include "intake/account_gate.h"
#include "intake/job_listener.h"
#include "platform/test_report.h"
#include "resources/command_ids.h"
#include "resources/strings.h"
#include "resources/window_messages.h"
#include "sending/contacts_dialog.h"
#include "sending/send_log_dialog.h"
#include "shell/about_dialog.h"
#include "shell/busy_dialog.h"
#include "shell/canvas_widget.h"
#include "shell/menus.h"
#include "shell/page_strip.h"
#include "shell/send_commands.h"
#include "shell/status_bar.h"
#include "shell/toolbar.h"
#include "shell/window_messages_qt.h"
#include "view/app_state.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace shell {

namespace {

QIcon AppIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/artwork/icon_107.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/artwork/icon_108.png"), QSize(16, 16));
  return icon;
}

}  // namespace

MainWindow::MainWindow(view::AppState& state, sending::SubmitInterface submitUi)
    : state_(state), submitUi_(std::move(submitUi)) {
  RegisterWindowMessages();
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromUtf8(res::kTitle));
  setWindowIcon(AppIcon());
  setAcceptDrops(true);

  // The number is looked up only when an item is triggered, so menus and toolbar can be wired here
  // although the table is not filled until BuildCommandTable runs further down.
  const DispatchFunction dispatch = [this](int command) { Dispatch(command); };
  MainMenu menu = BuildMainMenu(menuBar(), dispatch);
  menuActions_ = menu.actions;
  helpBar_ = menu.helpBar;

  auto* client = new QWidget(this);
  auto* row = new QHBoxLayout(client);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Created before the toolbar and the status bar because both are its children. Its constructor
  // also registers it as the state's Host.
  canvas_ = new CanvasWidget(state_, client);
  canvas_->SetMessageTarget(this);
  scrollBar_ = new QScrollBar(Qt::Vertical, client);
  scrollBar_->setObjectName(QStringLiteral("verticalScrollBar"));
  scrollBar_->setRange(0, 1);  // the scroll record starts at range 0..1, position 0
  BuildPageStrip();
  row->addWidget(strip_);
  row->addWidget(canvas_, 1);
  row->addWidget(scrollBar_);
  setCentralWidget(client);
  // Until this call the canvas ignores scroll records, as it has no bar to apply them to.
  canvas_->SetScrollBarWidget(scrollBar_);
  // actionTriggered reports user actions only, before the value changes. Ranges and values the
  // canvas sets from code do not come back through it.
  connect(scrollBar_, &QScrollBar::actionTriggered, this, &MainWindow::OnScrollAction);

  toolbar_ = CreateToolbar(canvas_, dispatch);
  StatusBar status = CreateStatusBar(canvas_);
  statusBar_ = status.bar;
  pageLabel_ = new QLabel(statusBar_);
  pageLabel_->setObjectName(QStringLiteral("pageLabel"));
  pageLabel_->hide();
  statusBar_->addPermanentWidget(pageLabel_);
  // Lays both bars out at once from their size hints, so they must exist by now.
  canvas_->SetFurniture(toolbar_, status.bar, status.part);
  canvas_->SetContextMenu(BuildCanvasMenu(canvas_, dispatch));

  for (QKeySequence keys :
       {QKeySequence(Qt::ALT | Qt::Key_Question), QKeySequence(Qt::ALT | Qt::Key_Slash)}) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this] { Dispatch(cmd::About); });
  }

  // Only created here. The icon appears when the window is shown through ShowMainWindow, and
  // changeEvent checks that it is visible before hiding the window.
  tray_ = new QSystemTrayIcon(AppIcon(), this);
  tray_->setToolTip(QString::fromUtf8(res::kClassName));
  connect(tray_, &QSystemTrayIcon::activated, this, &MainWindow::OnTrayActivated);

  BuildCommandTable();
  // Print jobs (those waiting from before the start too) wait for the login check below: sent
  // before an account is stored, they would go to an empty gateway.
  intake::CloseAccountGate();
  StartListener();
  SetListenerRunning(true);
  state_.ScrollState = view::ScrollRecord{};
  resize(kWidth, kHeight);

  // Posted rather than called: the check can open a modal login dialog, which should run from the
  // event loop once construction is finished.
  QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MSG_CHECK_LOGIN)));
  account::WriteAppLog(0);
}

// The listener ends with the window: a program whose window is gone takes no more jobs. At the
// program's end the listener has been ended already, where nothing waits for this thread.
MainWindow::~MainWindow() { intake::EndJobListener(); }

QMenu* MainWindow::CanvasMenu() const { return canvas_->ContextMenu(); }

// Gives null for a command that has no menu item, so callers test the result before using it.
QAction* MainWindow::MenuAction(int command) const {
  auto found = menuActions_.find(command);
  return found == menuActions_.end() ? nullptr : found->second;
}

void MainWindow::Dispatch(int command) { commands_.Run(command); }

void MainWindow::BuildCommandTable() {
  // The handlers capture this reference by reference, which binds them to the AppState itself and
  // not to the local name. They stay valid after this function returns, as long as the state
  // outlives the window.
  view::AppState& s = state_;
  auto sendEnabler = [this](bool enabled) { SetSendCommandsEnabled(enabled); };
  CommandTable& t = commands_;
  // A refused confirmation leaves the document untouched. After the open command the page display
  // is refreshed whatever came of it.
  t.Set(cmd::Open, [this, &s] {
    if (!ConfirmDiscardChanges()) return;
    files::OpenImageCommand(s);
    RefreshPages();
  });
  t.Set(cmd::Save, [this, &s] { files::SaveImageCommand(this, s); });
  t.Set(cmd::PreviewFax, [&s] { shell::PreviewFax(s); });
  t.Set(cmd::SendFax, [this, &s] { shell::SendFax(s, submitUi_); });
  t.Set(cmd::SendLog, [this, &s] {
    sending::ShowSendLogDialog(this,
                               [this, &s](std::vector<sending::ResendSubmission> submissions) {
                                 shell::ResendFaxes(s, submitUi_, std::move(submissions));
                               });
  });
  t.Set(cmd::Contacts, [this] { sending::RunContactsDialog(this); });
  t.Set(cmd::Print, [&s] { files::PrintPage(s); });
  // Goes through closeEvent, so leaving by the menu asks the same questions as the close box and
  // can be cancelled.
  t.Set(cmd::Exit, [this] { close(); });
  t.Set(cmd::DetectOutline, [&s] { files::StartOutlineDetection(s); });
  t.Set(cmd::DetectAdjust, [&s] { files::StartOutlineAdjust(s); });
  t.Set(cmd::BlackWhite, [&s] { editing::ConvertToBlackWhite(s); });
  t.Set(cmd::RegionBlackWhite, [&s] { editing::StartRegionBlackWhite(s); });
  t.Set(cmd::EnhanceDocument, [&s] { editing::EnhanceDocumentCommand(s); });
  t.Set(cmd::Levels, [this, &s] { editing::RunLevelsDialog(this, s); });
  t.Set(cmd::Crop, [&s] { editing::StartCrop(s); });
  t.Set(cmd::SealOverlay, [&s] {
    editing::StartSealOverlay(
        s, [] { return files::RunOpenImageDialog(nullptr); });  // as 打开: no owner
  });
  t.Set(cmd::ZoomIn, [&s] { ZoomIn(s); });
  t.Set(cmd::ZoomOut, [&s] { ZoomOut(s); });
  t.Set(cmd::Undo, [&s] { editing::UndoEdit(s); });
  t.Set(cmd::Redo, [&s] { editing::RedoEdit(s); });
  t.Set(cmd::RotateClockwise, [&s] { editing::RotatePageCommand(s, 90); });
  t.Set(cmd::RotateCounterClockwise, [&s] { editing::RotatePageCommand(s, -90); });
  t.Set(cmd::ThresholdDown, [&s] { editing::ThresholdDown(s); });
  t.Set(cmd::ThresholdUp, [&s] { editing::ThresholdUp(s); });
  // The gate is worked out again from what is stored once the dialog returns, so no result of the
  // dialog has to be passed on.
  t.Set(cmd::Login, [this, sendEnabler] {
    account::RunAccountSettingsDialog(this, sendEnabler);
    UpdateAccountGate();
  });
  t.Set(cmd::Logout, [this] {
    account::ClearAccount();
    UpdateAccountGate();
  });
  t.Set(cmd::StartListener, [this] {
    StartListener();
    SetListenerRunning(true);
  });
  t.Set(cmd::StopListener, [this] {
    intake::StopJobListener();  // the menu switches whatever the result
    SetListenerRunning(false);
  });
  t.Set(cmd::CheckUpdate, [] { CheckForUpdate(); });
  t.Set(cmd::About, [this] { RunAboutDialog(this); });
  // The hook sits in the state so that code holding only an AppState can apply the tracker's edit.
  // The command below reads it at call time, so a replaced hook takes effect and an empty one does
  // nothing.
  s.ApplyTrackerEdit = [](view::AppState& state) { editing::ApplyTrackerEdit(state); };
  t.Set(cmd::ApplyTracker, [&s] {
    if (s.ApplyTrackerEdit) s.ApplyTrackerEdit(s);
  });
  t.Set(cmd::Blacken, [&s] { editing::Blacken(s); });
  t.Set(cmd::Whiten, [&s] { editing::Whiten(s); });
  // Runs last, and Set replaces: a number registered again there would take over from its entry
  // above.
  BuildPageCommands();
}

// Changes the menu only; starting or stopping the listener is the caller's part.
void MainWindow::SetListenerRunning(bool running) {
  // Only these two items ever change state, always as a pair.
  if (QAction* start = MenuAction(cmd::StartListener)) start->setEnabled(!running);
  if (QAction* stop = MenuAction(cmd::StopListener)) stop->setEnabled(running);
}

void MainWindow::SetSendCommandsEnabled(bool enabled) {
  // Only menu items are changed, and the table entries stay. A command without a menu item is
  // skipped.
  for (int command : {cmd::PreviewFax, cmd::SendFax, cmd::Print}) {
    if (QAction* action = MenuAction(command)) action->setEnabled(enabled);
  }
}

void MainWindow::OnScrollAction(int action) {
  // Actions not listed below, such as jumps to the minimum or maximum, keep Other.
  view::ScrollCode code = view::ScrollCode::Other;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      code = view::ScrollCode::LineUp;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      code = view::ScrollCode::LineDown;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = view::ScrollCode::PageUp;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = view::ScrollCode::PageDown;
      break;
    case QAbstractSlider::SliderMove:
      code = view::ScrollCode::ThumbTrack;
      break;
    default:
      break;
  }
  // When the signal arrives, sliderPosition already holds the place Qt proposes while value is
  // still the old one. If Qt proposes 41 and the view settles on 50, writing 50 back makes the bar
  // end at 50.
  ScrollView(state_, code, scrollBar_->sliderPosition());
  // The view decides where the bar stands; the bar's own step is overridden (this runs
  // before the slider applies the action).
  scrollBar_->setSliderPosition(state_.ScrollState.position);
}

void MainWindow::ShowMainWindow() {
  showNormal();
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

// Posted on, so the window is restored from event() and not inside the tray icon's own signal.
void MainWindow::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  QCoreApplication::postEvent(this, new WindowMessageEvent(MSG_TRAY, reason));
}

// showNormal clears the maximised state as well as the minimised one, unlike BringToFront.
void MainWindow::RestoreFromTray() {
  showNormal();
  raise();
  activateWindow();
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void MainWindow::HideToTray() {
  // Hidden instead of minimised: the window lives on in the tray until its icon is clicked.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  // The minimised flag is cleared first so that a later show brings up a usable window. The state
  // change that causes passes through changeEvent again, which finds no minimised flag and
  // schedules no second hide.
  hide();
}

void MainWindow::OpenHandedOverFile(const std::string& path, bool add) {
  BringToFront();
  // Queued before the attempt to open: if an open is already running, its loop picks this file up
  // in turn.
  pendingFiles_.push_back({path, add});
  OpenPendingFiles();
}

// Clears only the minimised flag, so a maximised window comes back maximised.
void MainWindow::BringToFront() {
  if (isHidden() || isMinimized()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  }
  raise();
  activateWindow();
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void MainWindow::OpenPendingFiles() {
  // While a dialog or the busy indicator is up, the file waits as 打开 would; an open that
  // shows its failure box is finished first, so files open one after the other, in order.
  if (opening_) return;
  if (QApplication::activeModalWidget()) {
    // One timer serves the whole queue. Three files arriving during a dialog share a single 200 ms
    // wait, which is repeated until no modal widget is left.
    if (!openScheduled_) {
      openScheduled_ = true;
      QTimer::singleShot(200, this, [this] {
        openScheduled_ = false;
        OpenPendingFiles();
      });
    }
    return;
  }
  // Opening can show message boxes, whose nested event loops may deliver another file. The flag
  // makes that inner call return after queueing, so this loop stays the only one taking files.
  opening_ = true;
  while (!pendingFiles_.empty()) {
    // Copied and removed before the work starts, because the queue may grow meanwhile. The path
    // below refers to this copy.
    const PendingFile file = pendingFiles_.front();
    pendingFiles_.pop_front();
    const std::string& path = file.path;
    bool opened;
    // With three pages the files go in at index 3, the end. An added file that finds no page is
    // opened like a first one.
    if (file.add && state_.HasPage()) {
      opened = files::InsertPageFiles(state_, state_.Pages.Count(), {path}) > 0;
    } else {
      opened = ConfirmDiscardChanges() && files::OpenImageFile(state_, path);
    }
    RefreshPages();
    platform::ReportForTests((opened ? (file.add ? "added " : "opened ") : "open-failed ") + path);
  }
  opening_ = false;
}

// Once the dialog has returned, the stored account alone decides whether the gate opens.
void MainWindow::CheckLogin() {
  if (!account::HasStoredAccount()) {
    account::RunLoginDialog(this, [this](bool enabled) { SetSendCommandsEnabled(enabled); });
  }
  UpdateAccountGate();
}

void MainWindow::StartListener() {
  intake::ListenerOptions options;
  options.ui = submitUi_;
  intake::StartJobListener(std::move(options));
}

void MainWindow::UpdateAccountGate() {
  // Looked at without HasStoredAccount's side effect of creating a missing file.
  std::error_code code;
  // The order matters: HasStoredAccount is reached only when the file exists. With the error code,
  // exists reports a failure as false instead of throwing, and the gate is then closed.
  if (std::filesystem::exists(account::AccountFilePath(), code) && account::HasStoredAccount()) {
    intake::OpenAccountGate();
  } else {
    intake::CloseAccountGate();
  }
}

bool MainWindow::event(QEvent* event) {
  switch (static_cast<int>(event->type())) {
    // This number must only be posted as a WindowMessageEvent, since the cast below does not check
    // the type.
    case MSG_TRAY:
      // Only a left click on the icon brings the window back.
      if (static_cast<WindowMessageEvent*>(event)->Param() == QSystemTrayIcon::Trigger) {
        RestoreFromTray();
      }
      return true;
    case MSG_BUSY:
      // Returns only when the indicator closes. Its nested event loop keeps delivering events to
      // this window in the meantime.
      RunBusyDialog(this, state_);
      return true;
    case MSG_CHECK_LOGIN:
      CheckLogin();
      return true;
    case MSG_TRACKER_OK:
      EndTrackerOk(state_);
      return true;
    case MSG_TRACKER_CANCEL:
      EndTrackerCancel(state_);
      return true;
    default:
      return QMainWindow::event(event);
  }
}

// Called on state changes and on resizes, so the flag follows whichever arrives.
void MainWindow::TrackMaximized() {
  // Minimising leaves the flag as it was.
  if (windowState() & Qt::WindowMinimized) return;
  state_.IsMaximized = (windowState() & Qt::WindowMaximized) != 0;
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  TrackMaximized();
  // Where there is no tray the window minimises normally, so it can never be lost.
  if ((windowState() & Qt::WindowMinimized) && QSystemTrayIcon::isSystemTrayAvailable() &&
      tray_->isVisible()) {
    // Deferred to the next turn of the event loop so that the window is not hidden in the middle
    // of its own state change.
    QTimer::singleShot(0, this, &MainWindow::HideToTray);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  TrackMaximized();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A retry waiting is asked about first: the user may rather stay than save and then stay.
  if (!closing_ && (!ConfirmQuitWithRetries(this) || !ConfirmDiscardChanges())) {
    event->ignore();
    return;
  }
  if (!closing_) {
    // Set only after both questions are passed, so staying leaves the waiting retries alone. From
    // here on a further close event is accepted without asking, and closed() is emitted just once.
    closing_ = true;
    sending::CancelPendingRetries();  // a retry would outlive the window (and keep it waiting)
    tray_->hide();
    account::WriteAppLog(0);
    emit closed();
  }
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only after the drag was accepted, so drags without URLs never reach
  // dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  // Every dropped item counts, local or not: one file is opened, two or more do nothing.
  std::vector<std::string> paths;
  // toLocalFile gives an empty string for a URL that is not a local file. The entry is kept, so
  // the list is as long as the number of items dropped.
  for (const QUrl& url : event->mimeData()->urls())
    paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  DropFiles(paths);
}

}  // namespace shell
