// The process-level history operations: new history, undo/redo, fitting a page, recording a
// new page.
#include <QString>
#include <utility>

#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/view.h"

namespace editing {

namespace {

// A4 at 96 pixels per inch, in whole pixels.
constexpr int kFitWidth = 793;
constexpr int kFitHeight = 1123;

void ShowStep(view::AppState& state, bool back) {
  if (!state.History) return;  // no history yet: not even the tracker goes (UI thread sets it)
  // A pending crop, seal placement or region conversion is dropped even when nothing steps.
  const bool hadTracker = state.ActiveTracker != nullptr;
  state.ActiveTracker.reset();
  bool stepped = false;
  {
    // The step and the page change together under PageLock (the lock order of a publish:
    // PageLock, then the history's own), so a worker's publish cannot land between them.
    std::lock_guard<std::mutex> hold(state.PageLock);
    // A painter or worker holding the old page took its own header under this lock, so the
    // old buffers are reused only when no one holds them.
    if (state.History &&
        TakeHistoryStep(*state.History, back, state.PageImage.Image(), state.PageImage.Source())) {
      BumpPageEpoch(state);  // queued results were computed from the page left behind
      stepped = true;
    }
  }
  if (!stepped) {
    if (hadTracker) RefreshView(state, false);  // take the removed tracker off the canvas
    return;
  }
  FitPageToView(state);
  RefreshView(state, true);
  state.FaxRendered = false;
}

}  // namespace

void StartNewHistory(view::AppState& state) {
  auto fresh = std::make_shared<EditHistory>(EditHistory::kMaxSteps);
  std::lock_guard<std::mutex> hold(state.PageLock);
  state.History = std::move(fresh);
}

void UndoEdit(view::AppState& state) { ShowStep(state, true); }

void RedoEdit(view::AppState& state) { ShowStep(state, false); }

void FitPageToView(view::AppState& state) {
  const int ox = state.Ruler.x;
  const int oy = state.Ruler.y;
  int clientBottom = 0;
  if (state.Host) {
    const QRect client = state.Host->ClientRect();
    clientBottom = client.y() + client.height();  // one past the last row, as Windows has it
  }
  const int free = clientBottom - oy;

  std::unique_lock<std::mutex> hold(state.PageLock);
  view::CvImage& page = state.PageImage;
  const int W = page.Width();
  const int H = page.Height();
  if (W <= 0 || H <= 0) return;
  int rx = 0, ry = 0;
  page.GetResolution(&rx, &ry);
  // Proportion after the source resolution (inches), integer divisions; a pair with a zero
  // counts as no resolution.
  int w = W, h = H;
  if (rx != 0 && ry != 0) {
    w = W / rx;
    h = H / ry;
  }
  bool a4 = false;  // within 0.03 of A4's 0.7
  if (h != 0) {
    const double r = static_cast<double>(w) / h;
    a4 = r - 0.03 < 0.7 && r + 0.03 > 0.7;
  }

  int displayWidth, displayHeight, range;
  double scale;
  if (a4) {
    displayWidth = kFitWidth;
    displayHeight = kFitHeight;
    scale = 793.0 / W * 100;
    range = kFitHeight - free + 25;
  } else if (W > kFitWidth || H > kFitHeight) {
    displayWidth = kFitWidth;
    displayHeight = static_cast<int>(H * (793.0 / W));
    scale = 793.0 / W * 100;
    range = displayHeight - free + 20;
  } else {
    displayWidth = W;
    displayHeight = H;
    scale = 100.0;
    range = H > free ? H - free + 25 : 1;
  }
  const view::ViewRect before = page.CurrentView;
  const view::ViewRect fitted{ox, oy, ox + displayWidth, oy + displayHeight};
  page.CurrentView = fitted;
  page.BaseView = fitted;
  hold.unlock();

  if (state.Host) {
    state.Host->SetStatusText(QString::asprintf("%3.2f%% %d,%d,%d,%d", scale, before.left,
                                                before.top, before.right, before.bottom));
  }
  state.ScrollState.maximum = range;
  state.PagePlacement.width = displayWidth;
  state.PagePlacement.height = displayHeight;
  state.ZoomInSteps = 0;
  state.ZoomOutSteps = 0;
  state.ZoomRatio = 1.0;
}

int RecordNewPage(view::AppState& state) {
  FitPageToView(state);
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    if (state.History && state.PageImage.HasImage()) {
      state.History->RecordStep(std::as_const(state.PageImage).Image().clone(),
                                state.CurrentFilePath);
    }
  }
  RefreshView(state, true);
  return 1;
}

}  // namespace editing
