#pragma once
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "view/view_types.h"

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// Seals: a picture laid over the page at half strength, background and all.

// The tracker size, in canvas pixels, that shows a seal of `seal` pixels at the page's display
// scale: trunc(sw * (view width / pw)) by trunc(sh * (view height / ph)), `page` being the
// displayed image's size and `view` the current view rectangle.
cv::Size SealTrackerSize(cv::Size seal, cv::Size page, const view::ViewRect& view);

// Blends `seal` into `page` with the seal's top-left pixel on page pixel `at`: every channel
// becomes 0.5 page + 0.5 seal, rounded to nearest (halves to even) and saturated, as
// addWeighted computes it (white over black gives 128). The part of the seal outside the page
// is left out. A seal with another channel count than the page is converted first. Returns the
// page rectangle that was blended (empty when the seal lies wholly off the page).
cv::Rect BlendSeal(cv::Mat& page, const cv::Mat& seal, cv::Point at);

// Command 32835 "叠加". Without a page: "请先打开图片，再盖章" / "提示" (owned by the main
// window), 0, and the file is not asked for. Otherwise `chooseFile` asks for the seal picture
// (the open dialog); cancelled: 1, nothing changes. Then StartSealOverlay with the path.
int StartSealOverlay(view::AppState& state,
                     const std::function<std::optional<std::string>()>& chooseFile);

// Loads the picture at `path` as a three-channel colour image; when it cannot be loaded,
// "载入图像失败" / "消息" (no owner), 0, and the page and any tracker stay. Otherwise a tracker
// holding its own copy of the seal, sized by SealTrackerSize, at the page origin (replacing any
// other; it can be moved but not reshaped), the canvas repainted with erase, EditMode 2, and 1.
// Without a page it says so as above and returns 0.
int StartSealOverlay(view::AppState& state, const std::string& path);

// The seal tracker's OK (through ApplyTrackerEdit, which has cleared the current file path).
// A seal as wide or as tall as the page, or larger: "盖章图片过大" / "错误" (no owner), and the
// tracker, the page and EditMode stay. A seal placed wholly off the page is refused the same
// way with its own message. Otherwise the seal is blended at the page pixel under the
// tracker's top-left corner (BlendSeal), the page (displayed and source) becomes the result and
// a step with the current file path, the tracker goes, EditMode 0, FaxRendered cleared, and the
// canvas is repainted without erase. Returns whether the seal was stamped; false as well when
// the tracker holds no seal.
bool ApplySealOverlay(view::AppState& state);

}  // namespace editing
