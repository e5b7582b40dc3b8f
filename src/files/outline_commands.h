#pragma once
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

namespace view {
struct AppState;
}  // namespace view

namespace files {

// "轮廓识别": finds a photographed sheet on the page and makes the straightened sheet the page.

// What the worker needs, taken on the UI thread when the command is given.
struct OutlineJob {
  cv::Mat page;        // the displayed image (shares pixels; pages are never written in place)
  uint64_t epoch = 0;  // the page the command was given on
};

// Does nothing (0) without a page. Otherwise starts OutlineWorker on a busy-form worker, clears
// FaxRendered and returns 1.
int StartOutlineDetection(view::AppState& state);

// Runs DetectDocument on the job's page. A sheet found becomes the displayed and the source
// image and a history step with the current file path, in one step under PageLock, unless the
// page was replaced since the command (the result is then dropped); the page is then fitted and
// redrawn on the UI thread. Nothing found: the page stays, the canvas is redrawn, no message.
void OutlineWorker(view::AppState& state, const OutlineJob& job);

}  // namespace files
