/*
 * Searches the page for a sheet on a worker and then lets the user adjust the corners found.
 * StartOutlineAdjust takes the page and its epoch together under PageLock, the worker runs
 * FindSheetCorners on them, and OnUiThread carries the corners to ShowAdjustTracker. The epoch
 * travels along, so corners of a page replaced meanwhile are dropped. The worker and the queued
 * call hold `state` by reference, so it must outlive both.
 */
#include "files/outline_adjust.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "editing/worker_start.h"
#include "files/outline_search_fast.h"
#include "files/sheet_edge_search.h"
#include "platform/message_box.h"
#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/canvas_mouse.h"
#include "view/view.h"
#include "view/view_fit.h"

namespace files {

namespace {

constexpr char kNoPageText[] = "请先打开一幅图像";
constexpr char kCaption[] = "提示";
constexpr char kNotFoundText[] = "未找到纸张边缘，请拖动四角";
constexpr float kInset = 0.05f;  // of the page's width and height, when no sheet was found

// Runs `work` on the UI thread (directly when there is no application or this is its thread).
void OnUiThread(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  // Queued, so this returns before `work` has run: whatever it captures must still be valid later.
  QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// A page point (pixel centres) on the canvas, for the page drawn in `view`, not scrolled: the
// inverse of the crop's mapping (editing/crop.h), rounded, kept inside the view.
view::CanvasPoint ToCanvas(cv::Point2f p, cv::Size page, const view::ViewRect& view) {
  // With left 10, right 510, a Width of 500 and a page 1000 wide, x = 999 gives 509.5, which
  // rounds to 510 and is clamped to 509, the last column inside the view.
  const double x = view.left + p.x * view.Width() / page.width;
  const double y = view.top + p.y * view.Height() / page.height;
  return view::CanvasPoint{std::clamp(static_cast<int>(std::lround(x)), view.left, view.right - 1),
                           std::clamp(static_cast<int>(std::lround(y)), view.top, view.bottom - 1)};
}

}  // namespace

std::vector<cv::Point2f> FindSheetCorners(const cv::Mat& page) {
  const std::vector<cv::Point> quad = FindDocumentQuad(page);
  if (quad.size() >= 4) {
    // The contour search's own corner order is not relied on: ShowAdjustTracker assigns corners by
    // index and needs them clockwise from the top-left.
    return ClockwiseFromTopLeft(std::vector<cv::Point2f>(quad.begin(), quad.begin() + 4));
  }
  return FindSheetByEdges(page);
}

int StartOutlineAdjust(view::AppState& state) {
  cv::Mat page;
  uint64_t epoch = 0;
  {
    // Page and epoch must come from one hold of the lock, or a replacement in between would pair
    // the old pixels with the new epoch.
    std::lock_guard<std::mutex> hold(state.PageLock);
    if (state.PageImage.HasImage()) {
      page = std::as_const(state.PageImage).Image();
      epoch = state.PageEpoch;
    }
  }
  if (page.empty()) {
    platform::ShowMessage(kNoPageText, kCaption, platform::MessageIcon::Information, true);
    return 0;
  }
  editing::StartBusyWorker(state, [&state, page, epoch] {
    std::vector<cv::Point2f> corners;
    try {
      corners = FindSheetCorners(page);
    } catch (const std::exception& e) {
      // Out of memory for a huge page, mostly: the corners start at the page's corners.
      platform::ShowMessage(std::string("识别并调整未能完成：") + e.what(), kCaption);
    }
    // Runs after a failed search too: `corners` is then empty and the tracker still appears, at
    // the inset position.
    OnUiThread([&state, corners, epoch] { ShowAdjustTracker(state, corners, epoch); });
  });
  return 1;
}

void ShowAdjustTracker(view::AppState& state, const std::vector<cv::Point2f>& found,
                       uint64_t epoch) {
  cv::Size page;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    // Checked here and not in the worker, because the page can still change while this call waits
    // in the queue.
    if (state.PageEpoch != epoch || !state.PageImage.HasImage()) return;
    page = cv::Size(state.PageImage.Width(), state.PageImage.Height());
  }
  std::vector<cv::Point2f> corners = found;
  if (corners.size() != 4) {
    // A page of 1000 x 2000 gives dx = 50 and dy = 100, so right = 949 and bottom = 1899; the 1 is
    // taken off because the last pixel centre is at size - 1.
    const float dx = kInset * page.width, dy = kInset * page.height;
    const float right = page.width - 1 - dx, bottom = page.height - 1 - dy;
    corners = {{dx, dy}, {right, dy}, {right, bottom}, {dx, bottom}};
  }
  // Must be saved before the fit, or cancelling would bring back the fitted view instead of the
  // user's.
  const view::ViewSnapshot before = view::SaveView(state);
  view::FitPageToWindow(state);
  view::ViewRect shown;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    // Read only after the fit, since ToCanvas maps the corners through the view the page is now
    // drawn in.
    shown = state.PageImage.CurrentView;
  }
  view::CAdvTracker& tracker =
      view::CreateTracker(state, shown.left, shown.top, shown.Width() - 1, shown.Height() - 1);
  using T = view::CAdvTracker;
  std::array<view::CanvasPoint, 4> c;
  // Assigned by name, so the tracker's own corner numbering need not match the clockwise order of
  // `corners`.
  c[T::kTopLeft] = ToCanvas(corners[0], page, shown);
  c[T::kTopRight] = ToCanvas(corners[1], page, shown);
  c[T::kBottomRight] = ToCanvas(corners[2], page, shown);
  c[T::kBottomLeft] = ToCanvas(corners[3], page, shown);
  tracker.SetCorners(c);
  tracker.SetViewToRestore(before);
  // Tests `found`, because `corners` has four points by now even when no sheet was found.
  if (found.size() != 4) tracker.SetNotice(QString::fromUtf8(kNotFoundText));
  state.EditMode = 1;
  // Without a host the tracker and EditMode are still set; just the status text and the redraw are
  // left out.
  if (state.Host) {
    state.Host->SetStatusText(found.size() == 4 ? QString() : QString::fromUtf8(kNotFoundText));
    state.Host->Invalidate(state.Host->ClientRect(), true);
  }
}

}  // namespace files
