/*
 * Recognises black-and-white pages: grey ones through IsBlackWhitePixels, colour ones by a check
 * that builds the grey copy in the same pass.
 */
#include "files/document_page.h"

#include <opencv2/core.hpp>

#include "files/mat_pixels.h"
#include "files/page_view.h"

namespace files {

bool IsBlackWhitePage(const cv::Mat& image) { return IsBlackWhitePixels(ViewOf(image)); }

cv::Mat BlackWhitePixels(const cv::Mat& image) {
  if (image.empty() || image.dims != 2) return {};
  // This result shares the caller's pixels; a colour picture gets a new buffer.
  if (image.type() == CV_8UC1) return IsBlackWhitePixels(ViewOf(image)) ? image : cv::Mat();
  if (image.type() != CV_8UC3) return {};
  cv::Mat grey(image.rows, image.cols, CV_8UC1);
  for (int y = 0; y < image.rows; ++y) {
    const cv::Vec3b* in = image.ptr<cv::Vec3b>(y);
    uchar* out = grey.ptr<uchar>(y);
    for (int x = 0; x < image.cols; ++x) {
      const cv::Vec3b p = in[x];
      // A single pixel such as (254,254,254) or (255,255,0) ends the scan with an empty result.
      if (p[0] != p[1] || p[1] != p[2] || (p[0] != 0 && p[0] != 255)) return {};
      out[x] = p[0];
    }
  }
  return grey;
}

}  // namespace files
