/*
 * Shows the document's pages as a vertical list and turns clicks, drops and menu choices into
 * signals. Refresh rebuilds the items from the document and queues a job for a page without a
 * picture; the worker's result is posted back to the UI thread, where OnThumbnail stores it and
 * sets the icon. Pictures are kept by page id and not by row, since pages may move or go while a
 * job is under way.
 */
#include "shell/page_strip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <mutex>
#include <utility>

#include "shell/page_thumbnails.h"
#include "view/app_state.h"
#include "view/document.h"

namespace shell {

PageStrip::PageStrip(view::AppState& state, QWidget* parent) : QListWidget(parent), state_(state) {
  setObjectName(QStringLiteral("pageStrip"));
  setViewMode(QListView::IconMode);
  setFlow(QListView::TopToBottom);
  setWrapping(false);
  setMovement(QListView::Snap);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // 96 by 144, the same box that MakeThumbnail fits a page into.
  setIconSize(QSize(kThumbnailWidth, kThumbnailWidth * 3 / 2));
  setSpacing(4);
  setFixedWidth(kThumbnailWidth + 40);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  hide();

  // The worker only carries this pointer along; it is tested on the UI thread, where the strip is
  // destroyed. The call is posted to qApp because the strip itself may be gone by then.
  QPointer<PageStrip> self(this);
  maker_ = std::make_unique<ThumbnailMaker>(kThumbnailWidth, [self](uint64_t id, QImage image) {
    // On the worker: the pixmap is made on the UI thread, where the strip may be gone.
    QMetaObject::invokeMethod(
        qApp,
        [self, id, image = std::move(image)] {
          if (self) self->OnThumbnail(id, QPixmap::fromImage(image));
        },
        Qt::QueuedConnection);
  });
  // A click emits itemClicked but setCurrentRow does not, so marking the shown page in Refresh
  // does not ask for it again.
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!refreshing_) emit PageChosen(row(item));
  });
}

// Defined here because the header only declares ThumbnailMaker, and unique_ptr needs the whole
// type to delete it.
PageStrip::~PageStrip() = default;

void PageStrip::Refresh() {
  const view::Document& document = state_.Pages;
  refreshing_ = true;
  clear();
  // The page left behind may have been edited while it was shown.
  if (shownId_ != 0 && (document.shown < 0 || document.shown >= document.Count() ||
                        document.pages[document.shown].id != shownId_)) {
    // Looked up by id, as the page may have another index now; a deleted page matches nothing.
    // Going from page id 7 to id 8 queues 7 again, and its old picture stays up until the new one
    // comes.
    for (int i = 0; i < document.Count(); ++i) {
      if (document.pages[i].id == shownId_) QueueThumbnail(i);
    }
  }
  for (int i = 0; i < document.Count(); ++i) {
    const uint64_t id = document.pages[i].id;
    auto* item = new QListWidgetItem(QString::number(i + 1), this);
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(id));
    item->setTextAlignment(Qt::AlignHCenter);
    auto found = thumbnails_.find(id);
    if (found != thumbnails_.end()) {
      item->setIcon(QIcon(found->second));
    } else {
      // The empty entry marks the page as asked for: a Refresh before the picture arrives finds it
      // and shows a blank icon instead of queueing a second job.
      thumbnails_[id] = QPixmap();  // asked for once
      QueueThumbnail(i);
    }
  }
  if (document.shown >= 0 && document.shown < count()) {
    setCurrentRow(document.shown);
    shownId_ = document.pages[document.shown].id;
  }
  setVisible(document.Count() >= 2);
  refreshing_ = false;
}

// `index` must be a valid page. The shown page is read from the live image, which may be ahead of
// its file.
void PageStrip::QueueThumbnail(int index) {
  const view::Document& document = state_.Pages;
  const view::HeldPage& page = document.pages[index];
  ThumbnailJob job;
  job.pageId = page.id;
  if (index == document.shown) {
    // Copying a cv::Mat shares the pixels, so the lock is held only briefly and the scaling is
    // left to the worker.
    std::lock_guard<std::mutex> hold(state_.PageLock);
    job.pixels = std::as_const(state_.PageImage).Image();
  } else if (page.history) {
    job.history = page.history;
  } else {
    job.path = page.sourcePath;
  }
  ++pending_;
  maker_->Add(std::move(job));
}

void PageStrip::OnThumbnail(uint64_t pageId, const QPixmap& thumbnail) {
  // Every job queued ends in exactly one call here, on this thread: the count stays exact
  // however the worker and the queueing interleave.
  pending_ = std::max(0, pending_ - 1);
  thumbnails_[pageId] = thumbnail;
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    if (it->data(Qt::UserRole).toULongLong() == pageId) it->setIcon(QIcon(thumbnail));
  }
  // Sent after the count is lowered, because the listener reads PendingThumbnails.
  emit ThumbnailsProgress(pending_);
}

void PageStrip::contextMenuEvent(QContextMenuEvent* event) {
  QListWidgetItem* at = itemAt(event->pos());
  if (!at) return;
  // The row is taken now: the handlers of the signals below rebuild the list, which deletes the
  // item.
  const int index = row(at);
  QMenu menu(this);
  QAction* insert = menu.addAction(QString::fromUtf8("插入页面…"));
  QAction* remove = menu.addAction(QString::fromUtf8("删除页面"));
  menu.addSeparator();
  QAction* up = menu.addAction(QString::fromUtf8("上移"));
  QAction* down = menu.addAction(QString::fromUtf8("下移"));
  up->setEnabled(index > 0);
  down->setEnabled(index + 1 < count());
  remove->setEnabled(count() > 1);
  // Closing the menu without a choice gives null, which matches none of the four actions.
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == insert) emit InsertRequested(index);
  if (chosen == remove) emit DeleteRequested(index);
  if (chosen == up) emit MoveRequested(index, index - 1);
  if (chosen == down) emit MoveRequested(index, index + 1);
}

void PageStrip::dropEvent(QDropEvent* event) {
  // The list would move its own item; the document moves instead and the strip is rebuilt.
  const int from = currentRow();
  QListWidgetItem* target = itemAt(event->position().toPoint());
  // A drop on empty space means the last place. Dragging row 1 onto row 3 asks for the move from 1
  // to 3.
  int to = target ? row(target) : count() - 1;
  // After a drag that ends as a move, the view removes the dragged rows itself. Ignoring the
  // action prevents that, as the rows are rebuilt from the document.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (from >= 0 && to >= 0 && from != to) emit MoveRequested(from, to);
}

}  // namespace shell
