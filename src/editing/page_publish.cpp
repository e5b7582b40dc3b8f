#include "editing/page_publish.h"

#include <memory>
#include <utility>

#include "editing/edit_history.h"
#include "view/app_state.h"

namespace editing {

namespace {

// With PageLock held. `step` is empty when no step is recorded.
void PutInPlace(view::AppState& state, const cv::Mat& image, cv::Mat step,
                const std::string& path) {
  state.PageImage.Image() = image;
  // Recording under PageLock keeps the page and the history's current step in agreement for
  // anyone who reads both (undo, saving).
  if (!step.empty() && state.History) state.History->RecordStep(std::move(step), path);
  state.FaxRendered = false;
}

}  // namespace

bool PublishPage(view::AppState& state, const cv::Mat& image, bool recordStep,
                 const std::string& path, uint64_t epoch) {
  // The step gets its own pixels so that nothing done to the displayed image reaches it.
  cv::Mat step = recordStep ? image.clone() : cv::Mat();
  std::lock_guard<std::mutex> hold(state.PageLock);
  if (state.PageEpoch != epoch) return false;  // computed from a page that is gone
  PutInPlace(state, image, std::move(step), path);
  return true;
}

void ReplacePage(view::AppState& state, const cv::Mat& image, bool recordStep,
                 const std::string& path) {
  cv::Mat step = recordStep ? image.clone() : cv::Mat();
  std::lock_guard<std::mutex> hold(state.PageLock);
  BumpPageEpoch(state);
  PutInPlace(state, image, std::move(step), path);
}

PageInputs ReadPageInputs(view::AppState& state) {
  std::lock_guard<std::mutex> hold(state.PageLock);
  PageInputs inputs{state.PageImage.Source(), state.CurrentFilePath, state.PageEpoch};
  // A page put in place without a source (none of ours does) starts from what is shown.
  if (inputs.source.empty() && state.PageImage.HasImage()) {
    inputs.source = std::as_const(state.PageImage).Image().clone();
  }
  return inputs;
}

void BumpPageEpoch(view::AppState& state) { ++state.PageEpoch; }

}  // namespace editing
