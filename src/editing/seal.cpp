/*
 * Sizes a seal's tracker for the current zoom and blends the seal into the page's own pixels.
 * BlendSeal clips to the page, matches the channel count, then mixes in place, so a caller that
 * needs the old pixels passes a copy.
 */
#include "editing/seal.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace editing {

namespace {

bool Blendable(const cv::Mat& m) {
  return m.depth() == CV_8U && (m.channels() == 1 || m.channels() == 3 || m.channels() == 4);
}

// `seal` with `channels` channels (blue-green-red order, a fourth channel opaque).
cv::Mat WithChannels(const cv::Mat& seal, int channels) {
  if (seal.channels() == channels) return seal;
  // Indexed [from][to]; equal counts return above and Blendable admits only 1, 3 and 4, so the
  // filler zeros are not reached.
  static constexpr int kCodes[5][5] = {
      {},
      {0, 0, 0, cv::COLOR_GRAY2BGR, cv::COLOR_GRAY2BGRA},
      {},
      {0, cv::COLOR_BGR2GRAY, 0, 0, cv::COLOR_BGR2BGRA},
      {0, cv::COLOR_BGRA2GRAY, 0, cv::COLOR_BGRA2BGR, 0},
  };
  cv::Mat converted;
  cv::cvtColor(seal, converted, kCodes[seal.channels()][channels]);
  return converted;
}

}  // namespace

cv::Size SealTrackerSize(cv::Size seal, cv::Size page, const view::ViewRect& view) {
  if (page.width <= 0 || page.height <= 0) return cv::Size();
  return cv::Size(
      static_cast<int>(seal.width * (static_cast<double>(view.Width()) / page.width)),
      static_cast<int>(seal.height * (static_cast<double>(view.Height()) / page.height)));
}

cv::Rect BlendSeal(cv::Mat& page, const cv::Mat& seal, cv::Point at) {
  if (!Blendable(page) || !Blendable(seal)) return cv::Rect();
  const cv::Rect target = cv::Rect(at, seal.size()) & cv::Rect(0, 0, page.cols, page.rows);
  if (target.empty()) return cv::Rect();
  cv::Mat part = page(target);
  // Subtracting `at` gives seal coordinates: a 100-wide seal at x = -10 has target x 0, width 90,
  // and uses seal columns 10 to 99.
  const cv::Mat stamp = WithChannels(seal, page.channels())(target - at);
  cv::addWeighted(part, 0.5, stamp, 0.5, 0, part);
  return target;
}

}  // namespace editing
