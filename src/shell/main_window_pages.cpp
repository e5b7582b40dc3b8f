// The main window's side of documents of several pages: the page strip, the commands that
// move between pages and change them, and the question before unsaved changes are dropped.
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <optional>
#include <string>

#include "files/document_pages.h"
#include "files/document_save_command.h"
#include "files/image_file_dialog.h"
#include "files/image_files.h"
#include "files/mat_pixels.h"
#include "resources/command_ids.h"
#include "scanning/scan_dialog.h"
#include "shell/main_window.h"
#include "shell/page_strip.h"
#include "view/app_state.h"

namespace shell {

// The strip changes nothing itself: each request ends in a handler below that changes the document
// and then calls RefreshPages, so strip and page line follow the document.
void MainWindow::BuildPageStrip() {
  strip_ = new PageStrip(state_, centralWidget() ? centralWidget() : this);
  connect(strip_, &PageStrip::PageChosen, this, &MainWindow::ShowPageAt);
  connect(strip_, &PageStrip::InsertRequested, this, &MainWindow::InsertPagesAt);
  connect(strip_, &PageStrip::DeleteRequested, this, &MainWindow::DeletePageAt);
  connect(strip_, &PageStrip::MoveRequested, this, &MainWindow::MovePageTo);
  // The count sent with the signal is ignored, since ShowPageLine asks the strip itself. Only the
  // line is renewed: a full refresh would rebuild the items for each picture that arrives.
  connect(strip_, &PageStrip::ThumbnailsProgress, this, [this](int) { ShowPageLine(); });
}

void MainWindow::BuildPageCommands() {
  CommandTable& t = commands_;
  // An index equal to the page count stands for the place behind the last page.
  t.Set(cmd::AddPages, [this] { InsertPagesAt(state_.Pages.Count()); });
  t.Set(cmd::SaveDocument, [this] { files::SaveDocumentCommand(this, state_); });
  t.Set(cmd::Scan, [this] { OpenScanDialog(); });
  // At either end this asks for page -1 or page Count(), and ShowPageAt drops both, so the
  // commands need no check of their own.
  t.Set(cmd::PreviousPage, [this] { ShowPageAt(state_.Pages.shown - 1); });
  t.Set(cmd::NextPage, [this] { ShowPageAt(state_.Pages.shown + 1); });
  for (auto [key, command] :
       {std::pair{Qt::Key_PageUp, cmd::PreviousPage}, std::pair{Qt::Key_PageDown, cmd::NextPage}}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    // A lambda cannot capture a structured binding in C++17, hence the plain copy.
    const int number = command;
    connect(shortcut, &QShortcut::activated, this, [this, number] { Dispatch(number); });
  }
}

// The strip goes first: its Refresh may queue thumbnails, and the line then reports how many are
// pending.
void MainWindow::RefreshPages() {
  strip_->Refresh();
  ShowPageLine();
}

void MainWindow::ShowPageLine() {
  const view::Document& document = state_.Pages;
  if (document.Count() < 2) {
    pageLabel_->hide();
    return;
  }
  // Pages are counted from 0 inside and from 1 on screen: shown 2 of 5 pages reads 3/5.
  QString line = QString::fromUtf8("第 %1/%2 页").arg(document.shown + 1).arg(document.Count());
  // Thumbnails of a long document come in while the user works: how many are still to come.
  if (const int left = strip_->PendingThumbnails(); left > 0) {
    line += QString::fromUtf8("（缩略图还剩 %1 页）").arg(left);
  }
  pageLabel_->setText(line);
  pageLabel_->show();
}

// The one way to another page for the strip, the menu commands and the keys, so the range check
// here covers them all.
void MainWindow::ShowPageAt(int index) {
  if (index < 0 || index >= state_.Pages.Count()) return;
  files::ShowPage(state_, index);
  RefreshPages();
}

void MainWindow::InsertPagesAt(int before) {
  const std::vector<std::string> paths = files::RunOpenImagesDialog(this);
  // An empty list leaves the document and the strip as they are.
  if (paths.empty()) return;
  files::InsertPageFiles(state_, before, paths);
  RefreshPages();
}

void MainWindow::DeletePageAt(int index) {
  // A document keeps at least one page. The strip's menu grays the item by the same rule.
  if (state_.Pages.Count() < 2) return;
  QMessageBox ask(QMessageBox::Question, QString::fromUtf8("删除页面"),
                  QString::fromUtf8("删除第 %1 页？").arg(index + 1),
                  QMessageBox::Yes | QMessageBox::No, this);
  ask.button(QMessageBox::Yes)->setText(QString::fromUtf8("删除"));
  ask.button(QMessageBox::No)->setText(QString::fromUtf8("取消"));
  // Enter alone must not delete a page. Any answer but Yes, closing the box included, leaves the
  // document unchanged.
  ask.setDefaultButton(QMessageBox::No);
  if (ask.exec() != QMessageBox::Yes) return;
  files::DeletePage(state_, index);
  RefreshPages();
}

// The strip refuses the list's own move on a drop, so the refresh here is what makes the new order
// visible.
void MainWindow::MovePageTo(int from, int to) {
  files::MovePage(state_, from, to);
  RefreshPages();
}

void MainWindow::OpenScanDialog() {
  // The dialog is a child of this window, so one still open is found and brought to the front
  // instead of a second being made.
  if (auto* open = findChild<scanning::ScanDialog*>()) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* dialog = new scanning::ScanDialog(this, [this](scanning::ScannedPage page) {
    // AppendReadPages takes a list, so the scanned page is wrapped in a list of one. The strip is
    // refreshed for each page handed over, while the dialog is still open.
    std::vector<files::DocumentPage> pages;
    pages.push_back({files::MatOf(page.pixels), page.dpiX, page.dpiY});
    files::AppendReadPages(state_, std::move(pages));
    RefreshPages();
  });
  // Closing also deletes the dialog; otherwise findChild would go on finding the closed one and no
  // new dialog would be made.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();  // modal to this window: the pages change under no command
}

void MainWindow::DropFiles(const std::vector<std::string>& paths) {
  // Two or more files are added behind the last page and drop nothing, so no question is asked.
  // With one file the question comes first, and after Cancel nothing is opened.
  if (paths.size() >= 2) {
    files::InsertPageFiles(state_, state_.Pages.Count(), paths);
  } else if (ConfirmDiscardChanges()) {
    files::OpenDroppedFiles(state_, paths);
  }
  RefreshPages();
}

// True means the caller may go on and drop the pages: nothing was unsaved, the user gave the
// changes up, or the save left nothing unsaved.
bool MainWindow::ConfirmDiscardChanges() {
  if (!files::HasUnsavedPages(state_)) return true;
  QMessageBox ask(QMessageBox::Question, QString::fromUtf8("提示"),
                  QString::fromUtf8("是否保存修改？"),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  ask.setObjectName(QStringLiteral("unsavedQuestion"));
  ask.button(QMessageBox::Save)->setText(QString::fromUtf8("保存"));
  ask.button(QMessageBox::Discard)->setText(QString::fromUtf8("不保存"));
  ask.button(QMessageBox::Cancel)->setText(QString::fromUtf8("取消"));
  ask.setDefaultButton(QMessageBox::Save);
  switch (ask.exec()) {
    case QMessageBox::Discard:
      return true;
    case QMessageBox::Save:
      // Saved here and now: the caller goes on only once the pages are safe.
      if (state_.Pages.Count() >= 2) {
        // Without a path nothing is written, the pages still count as unsaved, and the check below
        // answers false.
        const std::optional<std::string> path = files::RunSaveDocumentDialog(this);
        if (path) files::SaveDocumentAs(state_, *path);
      } else {
        Dispatch(cmd::Save);
      }
      // The state is asked again rather than the save's outcome, so a save that was cancelled or
      // failed stops the caller as Cancel does.
      return !files::HasUnsavedPages(state_);
    default:
      return false;
  }
}

}  // namespace shell
