// 文档增强 on the page or under the tracker, on a busy-form worker, and its cut steps.
#include "editing/enhance_commands.h"

#include <exception>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>

#include "editing/document_enhance.h"
#include "editing/page_publish.h"
#include "editing/region_paste.h"
#include "editing/worker_start.h"
#include "platform/message_box.h"
#include "view/app_state.h"
#include "view/view.h"

namespace editing {

namespace {

// What the worker needs, captured on the UI thread when the command is given.
struct EnhanceJob {
  cv::Mat source;       // the page's source image (shared header; never written)
  int shift = 0;        // EnhanceShift at the start
  bool region = false;  // a tracker is active: convert only `area`
  cv::Rect area;        // page pixels, not clipped
  std::string path;     // current file path, recorded with the step
  uint64_t epoch = 0;
};

// EnhanceDocument of `part` as a three-channel page, as the black-and-white pages are kept.
cv::Mat EnhancedColour(const cv::Mat& part, int shift) {
  const cv::Mat grey = EnhanceDocument(part, shift);
  if (grey.empty()) return grey;
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  return colour;
}

void RunEnhance(view::AppState& state, const EnhanceJob& job) {
  cv::Mat result;
  if (!job.region) {
    result = EnhancedColour(job.source, job.shift);
    if (result.empty() || !PublishPage(state, result, true, job.path, job.epoch)) return;
  } else {
    cv::Mat displayed;
    {
      std::lock_guard<std::mutex> hold(state.PageLock);
      displayed = std::as_const(state.PageImage).Image();
    }
    result = PasteRegion(displayed, job.source, job.area,
                         [&job](const cv::Mat& part) { return EnhancedColour(part, job.shift); });
    if (result.empty() || !PublishPage(state, result, false, job.path, job.epoch)) return;
  }
  {
    // Remembered only while it is what the page shows: the next worker may already have
    // replaced it.
    std::lock_guard<std::mutex> hold(state.PageLock);
    if (std::as_const(state.PageImage).Image().data == result.data) state.EnhancedPage = result;
  }
  RefreshView(state, false);
}

int StartEnhance(view::AppState& state) {
  PageInputs inputs = ReadPageInputs(state);
  if (inputs.source.empty()) return 0;
  EnhanceJob job;
  job.source = std::move(inputs.source);
  job.path = std::move(inputs.path);
  job.epoch = inputs.epoch;
  job.shift = state.EnhanceShift;
  job.region = TrackerArea(state, job.source.size(), &job.area);
  StartBusyWorker(state, [&state, job = std::move(job)] {
    try {
      RunEnhance(state, job);
    } catch (const std::exception& e) {
      // Out of memory for a huge page, mostly: the page stays as it was.
      platform::ShowMessage(std::string("文档增强未能完成：") + e.what(), "提示");
    }
  });
  state.FaxRendered = false;
  return 1;
}

}  // namespace

int EnhanceDocumentCommand(view::AppState& state) {
  state.EnhanceShift = 0;
  return StartEnhance(state);
}

bool StepEnhanceCut(view::AppState& state, int step) {
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    if (state.EnhancedPage.empty()) return false;
    if (std::as_const(state.PageImage).Image().data != state.EnhancedPage.data) {
      state.EnhancedPage.release();  // another page is shown: the steps mean what they did
      return false;
    }
  }
  state.EnhanceShift += step;
  StartEnhance(state);
  return true;
}

}  // namespace editing
