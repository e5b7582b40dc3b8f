#pragma once
#include <opencv2/core.hpp>
#include <string>

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// Tone stretch in place: channels 0..2 of an 8-bit image (1 to 4 channels) become
// (v - low) * 255.0 / (high - low), rounded to nearest (halves to even, as cvRound) and
// saturated to 0..255, so values <= low give 0 and values >= high give 255; a 4th channel is
// left as it is. Returns 1 when mapped, 0 (image unchanged) for no image, a depth other than
// 8 bits, or high - low <= 0.
int ApplyLevels(cv::Mat& image, int low, int high);

// Commands 32871 "变黑" / 32873 "变白": LevelLow += 3 when LevelLow + 3 < LevelHigh, LevelHigh -= 3
// when LevelLow < LevelHigh - 3, then StartShiftLevels; otherwise nothing (returns 0). The value
// changes even without a page.
int Blacken(view::AppState& state);
int Whiten(view::AppState& state);

// Quiet worker: the source image stretched with the current levels replaces the displayed
// image and is recorded as a step. Returns 0 without a page, else 1.
int StartShiftLevels(view::AppState& state);

// What a levels worker needs, captured when it starts.
struct ShiftLevelsJob {
  cv::Mat source;
  int low = 0;
  int high = 255;
  std::string path;
  uint64_t epoch = 0;  // the page the command was given on (AppState::PageEpoch)
};

// The worker body. Workers run one at a time in the order they were started (worker_start.h),
// so the last command's result is the one that stays shown; a result for a page replaced since
// the command (opened, undone, previewed in the levels dialog) is dropped.
void ShiftLevelsWorker(view::AppState& state, ShiftLevelsJob job);

// The levels stretch of the source image with the current LevelLow/LevelHigh becomes the
// displayed image and a step; FaxRendered cleared; redraw without erase. Used by the levels
// dialog on the UI thread. Returns 0 (nothing changed) without a page or with
// LevelHigh <= LevelLow.
int PreviewLevels(view::AppState& state);

}  // namespace editing
