#pragma once
#include <opencv2/core.hpp>
#include <string>

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// Black and white by a global threshold. Grey is OpenCV's BGR2GRAY for 8-bit images, exactly:
// (3735 B + 19235 G + 9798 R + 16384) >> 15. A pixel becomes 255 in all three channels when its
// grey value is greater than `threshold`, else 0; a threshold of 255 or more gives black.
// `src` is 8-bit with 1, 3 or 4 channels (BGR order, a 4th channel is ignored); `out` becomes
// 8-bit, 3 channels, src's size, and its buffer is reused when it already has that shape (so it
// may be `src` itself for a 3-channel image). A negative threshold or an empty `src` leaves
// `out` untouched and returns false. Rows run in parallel.
bool BlackWhite(const cv::Mat& src, int threshold, cv::Mat& out);

// What a black-and-white worker needs, captured on the UI thread when it starts.
struct BlackWhiteJob {
  cv::Mat source;       // the page's source image (shared header; never written)
  int threshold = 0;    // BlackWhiteThreshold at the start
  bool region = false;  // a tracker is active: convert only `area`
  cv::Rect area;        // page pixels, [x0, x1) x [y0, y1), not clipped
  std::string path;     // current file path, recorded with the step
  uint64_t epoch = 0;   // the page the command was given on (AppState::PageEpoch)
};

// Command 32848 "黑白化". Returns 0 without a page. Otherwise opens the busy indicator, starts
// BlackWhiteWorker, clears FaxRendered and returns 1. With an ActiveTracker (of any kind) only
// the rectangle between its top-left and bottom-right corners is converted.
int ConvertToBlackWhite(view::AppState& state);

// The worker body: converts from the source image and publishes under PageLock. Whole page: the
// result becomes the displayed image and a history step. Region: the converted pixels of the
// area that lie inside the page replace those of the displayed image; no step, source untouched.
// A result for a page that has been replaced since the command is dropped.
void BlackWhiteWorker(view::AppState& state, BlackWhiteJob job);

// Commands 32863 "阙值减" / 32866 "阙值增": the threshold moves by 3 (no bounds) even without a
// page, then ConvertToBlackWhite.
int ThresholdDown(view::AppState& state);
int ThresholdUp(view::AppState& state);

// Command 32877 "区域黑白化": a 100 x 100 region tracker at the page origin, whole canvas
// invalidated with erase. Works without a page too.
void StartRegionBlackWhite(view::AppState& state);

}  // namespace editing
