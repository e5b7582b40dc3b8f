#include "platform/unowned_dialog_anchor_ui.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace platform {
namespace {

// A window manager links a dialog to the window it is transient for when it maps the dialog,
// and only if that window is mapped then. Dialogs shown while the anchor was not on screen are
// mapped again once it is, so the link holds from then on.
class AnchorWatch : public QObject {
 public:
  QPointer<QWidget> anchor;
  std::vector<QPointer<QDialog>> waiting;  // shown while the anchor was not on screen

  bool AnchorOnScreen() const {
    return anchor && anchor->isVisible() && anchor->windowHandle() &&
           anchor->windowHandle()->isExposed();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && anchor && watched == anchor->windowHandle() &&
        anchor->windowHandle()->isExposed()) {
      MapAgain();
    }
    return false;
  }

 private:
  void MapAgain() {
    std::vector<QPointer<QDialog>> dialogs;
    dialogs.swap(waiting);
    for (const QPointer<QDialog>& dialog : dialogs) {
      if (!dialog || !dialog->isVisible()) continue;
      dialog->hide();
      dialog->show();
      dialog->raise();
      dialog->activateWindow();
    }
  }
};

AnchorWatch& Watch() {
  static AnchorWatch* watch = new AnchorWatch;  // lives as long as the program
  return *watch;
}

}  // namespace

void SetUnownedDialogAnchor(QWidget* window) {
  AnchorWatch& watch = Watch();
  if (watch.anchor && watch.anchor->windowHandle()) {
    watch.anchor->windowHandle()->removeEventFilter(&watch);
  }
  watch.anchor = window;
  watch.waiting.clear();
  if (!window) return;
  window->winId();  // its window exists from here on, also before it is first shown
  if (window->windowHandle()) window->windowHandle()->installEventFilter(&watch);
}

void KeepAboveAnchor(QDialog* dialog) {
  AnchorWatch& watch = Watch();
  QWidget* anchor = watch.anchor.data();
  if (!anchor || anchor == dialog || !anchor->windowHandle()) return;
  dialog->winId();
  if (!dialog->windowHandle()) return;
  dialog->windowHandle()->setTransientParent(anchor->windowHandle());
  if (!watch.AnchorOnScreen()) {
    std::erase_if(watch.waiting, [](const QPointer<QDialog>& d) { return d.isNull(); });
    watch.waiting.emplace_back(dialog);
  }
}

}  // namespace platform
