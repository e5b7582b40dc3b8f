#pragma once
#include <QListWidget>
#include <QPixmap>
#include <cstdint>
#include <map>
#include <memory>

namespace view {
struct AppState;
}  // namespace view

namespace shell {

class ThumbnailMaker;

// The strip of page thumbnails at the canvas's left, shown while the document has two pages or
// more. A click shows a page, drag and drop reorders, the context menu inserts, deletes and
// moves pages. It only asks (signals); the window changes the document and calls Refresh.
// Thumbnails are made on a worker and fill in as they come.
class PageStrip : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kThumbnailWidth = 96;

  PageStrip(view::AppState& state, QWidget* parent);
  ~PageStrip() override;

  // Rebuilds the items from the document (order, the page shown marked), shows or hides the
  // strip, and starts thumbnails for pages that have none or whose picture may have changed.
  void Refresh();
  // Thumbnails still being made (the progress the status line shows).
  int PendingThumbnails() const { return pending_; }

 signals:
  void PageChosen(int index);
  void InsertRequested(int before);
  void DeleteRequested(int index);
  void MoveRequested(int from, int to);
  void ThumbnailsProgress(int left);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnThumbnail(uint64_t pageId, const QPixmap& thumbnail);
  void QueueThumbnail(int index);

  view::AppState& state_;
  std::unique_ptr<ThumbnailMaker> maker_;
  std::map<uint64_t, QPixmap> thumbnails_;
  uint64_t shownId_ = 0;  // the page shown at the last Refresh (its thumbnail is renewed later)
  int pending_ = 0;       // thumbnails queued and not arrived yet
  bool refreshing_ = false;
};

}  // namespace shell
