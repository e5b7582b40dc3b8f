// Blacken and whiten (quiet workers, which run one at a time in command order) and the levels
// preview of the levels dialog.
#include <exception>

#include "editing/levels.h"
#include "editing/page_publish.h"
#include "editing/worker_start.h"
#include "platform/message_box.h"
#include "view/app_state.h"
#include "view/view.h"

namespace editing {

namespace {

constexpr int kLevelStep = 3;

// Copy of the source with the levels applied (the plain copy when the range is empty).
cv::Mat StretchedCopy(const cv::Mat& source, int low, int high) {
  cv::Mat result = source.clone();
  ApplyLevels(result, low, high);
  return result;
}

}  // namespace

int Blacken(view::AppState& state) {
  if (!(state.LevelLow + kLevelStep < state.LevelHigh)) return 0;
  state.LevelLow += kLevelStep;
  return StartShiftLevels(state);
}

int Whiten(view::AppState& state) {
  if (!(state.LevelLow < state.LevelHigh - kLevelStep)) return 0;
  state.LevelHigh -= kLevelStep;
  return StartShiftLevels(state);
}

int StartShiftLevels(view::AppState& state) {
  const PageInputs inputs = ReadPageInputs(state);
  if (inputs.source.empty()) return 0;
  ShiftLevelsJob job;
  job.source = inputs.source;
  job.path = inputs.path;
  job.low = state.LevelLow;
  job.high = state.LevelHigh;
  job.epoch = inputs.epoch;
  StartQuietWorker(state, [&state, job = std::move(job)]() mutable {
    ShiftLevelsWorker(state, std::move(job));
  });
  return 1;
}

void ShiftLevelsWorker(view::AppState& state, ShiftLevelsJob job) {
  try {
    if (job.source.empty()) return;
    if (PublishPage(state, StretchedCopy(job.source, job.low, job.high), true, job.path,
                    job.epoch)) {
      RefreshView(state, false);
    }
  } catch (const std::exception& e) {
    platform::ShowMessage(std::string("色阶调整未能完成：") + e.what(), "提示");
  }
}

int PreviewLevels(view::AppState& state) {
  const int low = state.LevelLow;
  const int high = state.LevelHigh;
  if (high <= low) return 0;
  const PageInputs inputs = ReadPageInputs(state);
  if (inputs.source.empty()) return 0;
  // The preview is the user's own change of the page: blacken or whiten results still queued
  // from before it are dropped, so the confirmed preview is what stays.
  ReplacePage(state, StretchedCopy(inputs.source, low, high), true, inputs.path);
  RefreshView(state, false);
  return 1;
}

}  // namespace editing
