// The crop command and the confirmation of a crop or seal tracker.
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "editing/crop.h"
#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "editing/seal.h"
#include "platform/message_box.h"
#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace editing {

namespace {

constexpr char kNoPageText[] = "请先打开图片，再截取盖章";
constexpr char kCaption[] = "提示";
constexpr char kNoRectangleText[] =
    "选区裁剪不出图片：请把四个角拖到要保留的部分上，不要让它们交叉。";
constexpr int kCropTrackerSize = 100;  // canvas pixels

// Crops the page under PageLock: the cut-out becomes the displayed and the source image and a
// step with an empty path, shown at the zoom the page had (the old view's canvas pixels per
// page pixel) from the ruler origin. Returns the new display size; none (nothing changed) when
// the selection gives no rectangle.
std::optional<cv::Size> CropUnderLock(view::AppState& state, const view::CAdvTracker& tracker) {
  std::lock_guard<std::mutex> hold(state.PageLock);
  view::CvImage& page = state.PageImage;
  const cv::Mat shown = std::as_const(page).Image();
  const view::ViewRect view = page.CurrentView;
  if (shown.empty() || view.Width() <= 0 || view.Height() <= 0) return std::nullopt;
  const auto& c = tracker.Corners();
  const CropCorners corners =
      MapCropCorners(c[view::CAdvTracker::kTopLeft], c[view::CAdvTracker::kTopRight],
                     c[view::CAdvTracker::kBottomLeft], c[view::CAdvTracker::kBottomRight], view,
                     state.ScrollState.position, shown.size());
  cv::Mat result = CropQuad(shown, corners);
  if (result.empty()) return std::nullopt;
  cv::Mat step = result.clone();
  // Results of workers started on the uncropped page are dropped.
  BumpPageEpoch(state);
  page.Image() = result;
  page.SetSource(result);
  state.CurrentFilePath.clear();  // the page no longer stands for a file
  if (state.History) state.History->RecordStep(std::move(step), state.CurrentFilePath);
  const cv::Size display(
      static_cast<int>(result.cols * (static_cast<double>(view.Width()) / shown.cols)),
      static_cast<int>(result.rows * (static_cast<double>(view.Height()) / shown.rows)));
  const view::CanvasPoint origin = state.Ruler;
  page.CurrentView =
      view::ViewRect{origin.x, origin.y, origin.x + display.width, origin.y + display.height};
  page.BaseView = page.CurrentView;
  return display;
}

}  // namespace

int StartCrop(view::AppState& state) {
  if (!state.HasPage()) {
    platform::ShowMessage(kNoPageText, kCaption, platform::MessageIcon::None, true);
    return 0;
  }
  CreateTracker(state, state.PagePlacement.x, state.PagePlacement.y, kCropTrackerSize,
                kCropTrackerSize);
  if (state.Host) state.Host->Invalidate(state.Host->ClientRect(), true);
  state.EditMode = 1;
  return 1;
}

void ApplyTrackerEdit(view::AppState& state) {
  if (state.EditMode == 0 || !state.ActiveTracker) return;
  // A region selection (confirmed from the canvas menu) has nothing to apply: it ends as its
  // own OK label ends it, and never crops or stamps.
  if (state.ActiveTracker->RegionMode()) {
    EndTrackerOk(state);
    return;
  }
  if (state.EditMode == 1 && state.HasPage()) {
    ApplyCrop(state);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    state.CurrentFilePath.clear();  // steps recorded from here on carry an empty path
  }
  if (state.EditMode == 2 && state.HasPage()) {
    ApplySealOverlay(state);  // clears FaxRendered itself, unless it refuses the seal
    return;
  }
  state.FaxRendered = false;
}

bool ApplyCrop(view::AppState& state) {
  view::CAdvTracker* tracker = state.ActiveTracker.get();
  if (!tracker) return false;
  std::optional<cv::Size> display;
  try {
    display = CropUnderLock(state, *tracker);
  } catch (const std::exception& e) {
    // Out of memory for a huge selection, mostly: the page stays as it was.
    platform::ShowMessage(std::string("裁剪未能完成：") + e.what(), kCaption,
                          platform::MessageIcon::None, true);
    return false;
  }
  if (!display) {
    // Shown only now: the box's own paints take PageLock.
    platform::ShowMessage(kNoRectangleText, kCaption, platform::MessageIcon::None, true);
    return false;
  }
  state.PagePlacement.width = display->width;
  state.PagePlacement.height = display->height;
  state.ScrollState.maximum = 1;
  state.ScrollState.position = 0;
  if (state.Host) state.Host->SetScrollBar(state.ScrollState);
  RefreshView(state, true);
  state.ActiveTracker.reset();
  state.EditMode = 0;
  state.ZoomInSteps = 0;
  state.ZoomOutSteps = 0;
  state.FaxRendered = false;
  return true;
}

}  // namespace editing
