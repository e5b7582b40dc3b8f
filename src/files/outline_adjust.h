#pragma once
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace view {
struct AppState;
}  // namespace view

namespace files {

// "识别并调整": finds the photographed sheet as "轮廓识别" does, but instead of cutting it out
// at once shows the four-corner tracker at its corners for the user to adjust; the tracker's
// OK (Enter, a double click inside, the label, " 确定") applies the crop of "裁剪" to them.

// Where the tracker starts, in page pixels, clockwise from the top-left: the contour search's
// sheet; else the edge search's (sheet_edge_search.h); else none (empty).
std::vector<cv::Point2f> FindSheetCorners(const cv::Mat& page);

// Without a page: "请先打开一幅图像" / "提示" and 0. Otherwise starts the search on a busy-form
// worker and returns 1; the tracker follows on the UI thread (ShowAdjustTracker).
int StartOutlineAdjust(view::AppState& state);

// The page zoomed to fit the window (the view before is put back when the tracker is
// cancelled) and a crop tracker (EditMode 1) at `corners` (page pixels, clockwise from the
// top-left); without corners at the page's corners set in by 5 % of its size, with
// "未找到纸张边缘，请拖动四角" in the status line while the tracker lasts. Nothing when the page
// is no longer the one of `epoch` (replaced meanwhile). UI thread.
void ShowAdjustTracker(view::AppState& state, const std::vector<cv::Point2f>& corners,
                       uint64_t epoch);

}  // namespace files
