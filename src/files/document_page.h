#pragma once
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace files {

// One page of a document as the files read and write it: an 8-bit picture, BGR colour or grey
// (a black-and-white page is grey with no value but 0 and 255), and its resolution in dpi.
struct DocumentPage {
  cv::Mat image;
  int dpiX = 200;
  int dpiY = 200;
};

// Called after each page read: `done` pages of `count`. Returning false stops the reading,
// which then gives no pages (cancelled).
using PageProgress = std::function<bool(int done, int count)>;

// What reading a document file gave: every page, or none and why. `error` is shown to the
// user as it is; a cancelled reading has no error text.
struct DocumentRead {
  std::vector<DocumentPage> pages;
  std::string error;
  bool cancelled = false;

  bool Ok() const { return error.empty() && !cancelled; }
};

// Whether `image` is a black-and-white page: 8-bit grey with no value but 0 and 255.
bool IsBlackWhitePage(const cv::Mat& image);

// The black-and-white grey picture of `image` when it holds only black and white: a grey one
// with 0 and 255 alone, or a colour one whose every pixel is (0,0,0) or (255,255,255), as the
// editor's black-and-white conversion leaves its page. Empty for any other picture.
cv::Mat BlackWhitePixels(const cv::Mat& image);

}  // namespace files
