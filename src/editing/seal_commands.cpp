// The seal commands: placing a seal picture on the page in a tracker, and stamping it.
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "editing/seal.h"
#include "platform/message_box.h"
#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/canvas_mouse.h"
#include "view/cv_image.h"
#include "view/view.h"

namespace editing {

namespace {

constexpr char kNoPageText[] = "请先打开图片，再盖章";
constexpr char kHintCaption[] = "提示";
constexpr char kLoadFailedText[] = "载入图像失败";
constexpr char kLoadFailedCaption[] = "消息";
constexpr char kTooBigText[] = "盖章图片过大";
constexpr char kTooBigCaption[] = "错误";
constexpr char kOffPageText[] = "印章不在图片上：请把它移到图片上再盖章。";

bool RefuseWithoutPage(view::AppState& state) {
  if (state.HasPage()) return false;
  platform::ShowMessage(kNoPageText, kHintCaption, platform::MessageIcon::None, true);
  return true;
}

// Only regular files are read: a FIFO or a device would block or never end.
bool LoadSeal(const std::string& path, view::CvImage& seal) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  return seal.Load(path, view::kForceColour);
}

enum class Stamp { kDone, kTooBig, kOffPage };

// Blends the seal into a copy of the displayed image and publishes it under PageLock.
Stamp StampUnderLock(view::AppState& state, const view::CAdvTracker& tracker, const cv::Mat& seal) {
  std::lock_guard<std::mutex> hold(state.PageLock);
  view::CvImage& page = state.PageImage;
  const cv::Mat shown = std::as_const(page).Image();
  if (seal.cols >= shown.cols || seal.rows >= shown.rows) return Stamp::kTooBig;
  // Only the top-left corner counts: the seal is blended at its own pixel size.
  const view::CanvasPoint at = WindowToPage(state, tracker.HandlePoint(0), shown.cols, shown.rows);
  // Blended into a copy: a painter holding the shown pixels keeps them whole.
  cv::Mat result = shown.clone();
  if (BlendSeal(result, seal, cv::Point(at.x, at.y)).empty()) return Stamp::kOffPage;
  cv::Mat step = result.clone();
  BumpPageEpoch(state);  // results of workers started on the unstamped page are dropped
  page.Image() = result;
  page.SetSource(result);
  if (state.History) state.History->RecordStep(std::move(step), state.CurrentFilePath);
  return Stamp::kDone;
}

}  // namespace

int StartSealOverlay(view::AppState& state,
                     const std::function<std::optional<std::string>()>& chooseFile) {
  if (RefuseWithoutPage(state)) return 0;
  const std::optional<std::string> path = chooseFile();
  if (!path) return 1;  // cancelled: nothing changes
  return StartSealOverlay(state, *path);
}

int StartSealOverlay(view::AppState& state, const std::string& path) {
  if (RefuseWithoutPage(state)) return 0;
  view::CvImage seal;
  if (!LoadSeal(path, seal)) {
    platform::ShowMessage(kLoadFailedText, kLoadFailedCaption, platform::MessageIcon::None, false);
    return 0;
  }
  cv::Size pageSize;
  view::ViewRect view;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    pageSize = std::as_const(state.PageImage).Image().size();
    view = state.PageImage.CurrentView;
  }
  const cv::Size size = SealTrackerSize(std::as_const(seal).Image().size(), pageSize, view);
  view::CAdvTracker& tracker =
      CreateTracker(state, state.PagePlacement.x, state.PagePlacement.y, size.width, size.height);
  tracker.SetSealImage(seal);
  if (state.Host) state.Host->Invalidate(state.Host->ClientRect(), true);
  state.EditMode = 2;
  return 1;
}

bool ApplySealOverlay(view::AppState& state) {
  view::CAdvTracker* tracker = state.ActiveTracker.get();
  const view::CvImage* seal = tracker ? tracker->SealImage() : nullptr;
  if (!seal) return false;  // not a seal tracker: nothing to stamp
  // The boxes come after PageLock is released: their own paints take it.
  Stamp stamp;
  try {
    stamp = StampUnderLock(state, *tracker, seal->Image());
  } catch (const std::exception& e) {
    // Out of memory for a huge page, mostly: the page stays as it was.
    platform::ShowMessage(std::string("盖章未能完成：") + e.what(), kHintCaption,
                          platform::MessageIcon::None, false);
    return false;
  }
  switch (stamp) {
    case Stamp::kTooBig:
      platform::ShowMessage(kTooBigText, kTooBigCaption, platform::MessageIcon::None, false);
      return false;
    case Stamp::kOffPage:
      platform::ShowMessage(kOffPageText, kHintCaption, platform::MessageIcon::None, false);
      return false;
    case Stamp::kDone:
      break;
  }
  state.ActiveTracker.reset();
  RefreshView(state, false);
  state.EditMode = 0;
  state.FaxRendered = false;
  return true;
}

}  // namespace editing
