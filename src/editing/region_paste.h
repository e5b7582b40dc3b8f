#pragma once
#include <functional>
#include <opencv2/core.hpp>

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// The rectangle between the active tracker's top-left and bottom-right corners, in pixels of an
// image of `size` ([x0, x1) x [y0, y1), not clipped; empty when the corners are crossed). Mapped
// from the view as it is shown: call on the UI thread. False without an active tracker.
bool TrackerArea(view::AppState& state, const cv::Size& size, cv::Rect* area);

// A black-and-white conversion of part of a page: 8-bit, 3 channels, the part's size, or empty
// when it failed.
using RegionConversion = std::function<cv::Mat(const cv::Mat& part)>;

// The pixels of `area` (page pixels, unclipped) that lie inside both the source and the
// displayed image, converted from the source and pasted into a copy of the displayed image
// (1, 3 or 4 channels; a 4th channel stays). Empty when nothing changes.
cv::Mat PasteRegion(const cv::Mat& displayed, const cv::Mat& source, const cv::Rect& area,
                    const RegionConversion& convert);

}  // namespace editing
