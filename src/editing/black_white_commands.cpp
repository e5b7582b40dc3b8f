// The black-and-white commands: whole page or the rectangle under the active tracker, on a
// busy-form worker; threshold steps; the region tracker.
#include <QRect>
#include <exception>
#include <utility>

#include "editing/black_white.h"
#include "editing/enhance_commands.h"
#include "editing/page_publish.h"
#include "editing/region_paste.h"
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
    const cv::Mat result =
        PasteRegion(displayed, job.source, job.area, [&job](const cv::Mat& part) {
          cv::Mat converted;
          return BlackWhite(part, job.threshold, converted) ? converted : cv::Mat();
        });
    if (result.empty()) return;
    if (!PublishPage(state, result, false, job.path, job.epoch)) return;
  }
  RefreshView(state, false);
}

int StepThreshold(view::AppState& state, int step) {
  // Right after 文档增强 the steps move its cut instead (their meaning elsewhere is unchanged).
  if (StepEnhanceCut(state, step > 0 ? 1 : -1)) return 1;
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
  // The rectangle under a tracker, mapped now, on the UI thread, from the view as it is shown.
  job.region = TrackerArea(state, job.source.size(), &job.area);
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
