#pragma once
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// Makes `image` the page's displayed image in one step under PageLock (a painter holding the
// old header keeps painting the old pixels), clears FaxRendered, and with `recordStep` records
// a copy of it in the history with `path`. Nobody writes into `image` afterwards.
// Only while the page epoch is still `epoch` (the page the result was computed from is the one
// shown): otherwise nothing changes and it returns false.
bool PublishPage(view::AppState& state, const cv::Mat& image, bool recordStep,
                 const std::string& path, uint64_t epoch);

// The user's own replacement of the displayed image (the levels dialog's preview, the fax
// rendering): bumps the page epoch, so results of workers started before are dropped, then
// publishes as PublishPage does.
void ReplacePage(view::AppState& state, const cv::Mat& image, bool recordStep,
                 const std::string& path);

// The page's source image, current file path and epoch, read under PageLock. The source header
// shares its pixels; the source is only ever replaced whole, never written in place. Without a
// source, a copy of the displayed image stands in; both empty means no page.
struct PageInputs {
  cv::Mat source;
  std::string path;
  uint64_t epoch = 0;
};
PageInputs ReadPageInputs(view::AppState& state);

// Marks the page as replaced by the user's own action: results of workers started before are
// dropped. Call with PageLock held.
void BumpPageEpoch(view::AppState& state);

}  // namespace editing
