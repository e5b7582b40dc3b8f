/*
 * Turns the active tracker into a page rectangle, and replaces such a rectangle with a converted
 * piece of the source. PasteRegion clips first, converts next and clones the displayed image last,
 * so an early exit costs no copy. Its writes go only to that clone.
 */
#include "editing/region_paste.h"

#include <opencv2/core.hpp>

#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace editing {

bool TrackerArea(view::AppState& state, const cv::Size& size, cv::Rect* area) {
  if (!state.ActiveTracker) return false;
  const auto& corners = state.ActiveTracker->Corners();
  const view::CanvasPoint a =
      WindowToPage(state, corners[view::CAdvTracker::kTopLeft], size.width, size.height);
  const view::CanvasPoint b =
      WindowToPage(state, corners[view::CAdvTracker::kBottomRight], size.width, size.height);
  *area = cv::Rect(cv::Point(a.x, a.y), cv::Point(b.x, b.y));
  // cv::Rect sorts its two points, so crossed corners such as (50, 10) and (20, 40) would
  // otherwise pass as a 30 x 30 area.
  if (b.x <= a.x || b.y <= a.y) *area = cv::Rect();
  return true;
}

cv::Mat PasteRegion(const cv::Mat& displayed, const cv::Mat& source, const cv::Rect& area,
                    const RegionConversion& convert) {
  const cv::Rect inside = area & cv::Rect(0, 0, source.cols, source.rows) &
                          cv::Rect(0, 0, displayed.cols, displayed.rows);
  if (inside.empty()) return cv::Mat();
  const cv::Mat converted = convert(source(inside));
  if (converted.empty()) return cv::Mat();
  cv::Mat result = displayed.clone();
  if (result.channels() == 1) {
    cv::extractChannel(converted, result(inside), 0);
  } else if (result.channels() == 4) {
    // mixChannels needs an allocated destination; this header shares the clone's pixels.
    cv::Mat target = result(inside);
    const int fromTo[] = {0, 0, 1, 1, 2, 2};
    cv::mixChannels(&converted, 1, &target, 1, fromTo, 3);  // alpha stays
  } else {
    converted.copyTo(result(inside));
  }
  return result;
}

}  // namespace editing
