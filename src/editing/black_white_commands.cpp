// The black-and-white commands: whole page or the rectangle under the active tracker, on a
// busy-form worker; threshold steps; the region tracker.
#include <QRect>
#include <exception>
#include <utility>

#include "editing/black_white.h"
#include "editing/page_publish.h"
#include "editing/worker_start.h"
#include "platform/message_box.h"
#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace editing {

namespace {

constexpr int kThresholdStep = 3;
constexpr int kRegionTrackerSize = 100;  // canvas pixels

// The converted pixels of `area` (page pixels, unclipped) that lie inside both the source and
// the displayed image, pasted into a copy of the displayed image. Empty when nothing changes.
cv::Mat PasteRegion(const cv::Mat& displayed, const cv::Mat& source, int threshold,
                    const cv::Rect& area) {
  const cv::Rect inside = area & cv::Rect(0, 0, source.cols, source.rows) &
                          cv::Rect(0, 0, displayed.cols, displayed.rows);
  if (inside.empty()) return cv::Mat();
  cv::Mat converted;
  if (!BlackWhite(source(inside), threshold, converted)) return cv::Mat();
  cv::Mat result = displayed.clone();
  if (result.channels() == 1) {
    cv::extractChannel(converted, result(inside), 0);
  } else if (result.channels() == 4) {
    cv::Mat target = result(inside);
    const int fromTo[] = {0, 0, 1, 1, 2, 2};
    cv::mixChannels(&converted, 1, &target, 1, fromTo, 3);  // alpha stays
  } else {
    converted.copyTo(result(inside));
  }
  return result;
}

void RunBlackWhite(view::AppState& state, const BlackWhiteJob& job) {
  if (job.threshold < 0) return;  // the page stays as it is
  if (!job.region) {
    cv::Mat result;
    if (!BlackWhite(job.source, job.threshold, result)) return;
    if (!PublishPage(state, result, true, job.path, job.epoch)) return;
  } else {
    cv::Mat displayed;
    {
      std::lock_guard<std::mutex> hold(state.PageLock);
      displayed = std::as_const(state.PageImage).Image();
    }
    const cv::Mat result = PasteRegion(displayed, job.source, job.threshold, job.area);
    if (result.empty()) return;
    if (!PublishPage(state, result, false, job.path, job.epoch)) return;
  }
  RefreshView(state, false);
}

int StepThreshold(view::AppState& state, int step) {
  state.BlackWhiteThreshold += step;
  return ConvertToBlackWhite(state);
}

}  // namespace

int ConvertToBlackWhite(view::AppState& state) {
  BlackWhiteJob job;
  PageInputs inputs = ReadPageInputs(state);
  if (inputs.source.empty()) return 0;
  job.source = std::move(inputs.source);
  job.path = std::move(inputs.path);
  job.epoch = inputs.epoch;
  job.threshold = state.BlackWhiteThreshold;
  if (state.ActiveTracker) {
    // The rectangle between the tracker's top-left and bottom-right corners, in pixels of an
    // image of the source's size; mapped now, on the UI thread, from the view as it is shown.
    const auto& corners = state.ActiveTracker->Corners();
    const view::CanvasPoint a =
        WindowToPage(state, corners[view::CAdvTracker::kTopLeft], job.source.cols, job.source.rows);
    const view::CanvasPoint b = WindowToPage(state, corners[view::CAdvTracker::kBottomRight],
                                             job.source.cols, job.source.rows);
    job.region = true;
    job.area = cv::Rect(cv::Point(a.x, a.y), cv::Point(b.x, b.y));
    if (b.x <= a.x || b.y <= a.y) job.area = cv::Rect();
  }
  StartBusyWorker(
      state, [&state, job = std::move(job)]() mutable { BlackWhiteWorker(state, std::move(job)); });
  state.FaxRendered = false;
  return 1;
}

void BlackWhiteWorker(view::AppState& state, BlackWhiteJob job) {
  try {
    RunBlackWhite(state, job);
  } catch (const std::exception& e) {
    // Out of memory for a huge page, mostly: the page stays as it was.
    platform::ShowMessage(std::string("黑白化未能完成：") + e.what(), "提示");
  }
}

int ThresholdDown(view::AppState& state) { return StepThreshold(state, -kThresholdStep); }

int ThresholdUp(view::AppState& state) { return StepThreshold(state, kThresholdStep); }

void StartRegionBlackWhite(view::AppState& state) {
  view::CAdvTracker& tracker = CreateTracker(state, state.PagePlacement.x, state.PagePlacement.y,
                                             kRegionTrackerSize, kRegionTrackerSize);
  tracker.SetRegionMode(true);
  if (state.Host) state.Host->Invalidate(state.Host->ClientRect(), true);
}

}  // namespace editing
