#include "files/document_page.h"

#include <opencv2/core.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace files {

namespace {

bool OnlyBlackAndWhite(const cv::Mat& image) {
  const size_t n = static_cast<size_t>(image.cols) * image.channels();
  for (int y = 0; y < image.rows; ++y) {
    const uchar* row = image.ptr<uchar>(y);
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: each must equal 0 or 255.
    const __m128i black = _mm_setzero_si128(), white = _mm_set1_epi8(-1);
    for (; i + 16 <= n; i += 16) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      const __m128i either =
          _mm_or_si128(_mm_cmpeq_epi8(pixels, black), _mm_cmpeq_epi8(pixels, white));
      if (_mm_movemask_epi8(either) != 0xffff) return false;
    }
#endif
    for (; i < n; ++i) {
      if (row[i] != 0 && row[i] != 255) return false;
    }
  }
  return true;
}

}  // namespace

bool IsBlackWhitePage(const cv::Mat& image) {
  return !image.empty() && image.type() == CV_8UC1 && OnlyBlackAndWhite(image);
}

cv::Mat BlackWhitePixels(const cv::Mat& image) {
  if (image.empty() || image.dims != 2) return {};
  if (image.type() == CV_8UC1) return OnlyBlackAndWhite(image) ? image : cv::Mat();
  if (image.type() != CV_8UC3) return {};
  cv::Mat grey(image.rows, image.cols, CV_8UC1);
  for (int y = 0; y < image.rows; ++y) {
    const cv::Vec3b* in = image.ptr<cv::Vec3b>(y);
    uchar* out = grey.ptr<uchar>(y);
    for (int x = 0; x < image.cols; ++x) {
      const cv::Vec3b p = in[x];
      if (p[0] != p[1] || p[1] != p[2] || (p[0] != 0 && p[0] != 255)) return {};
      out[x] = p[0];
    }
  }
  return grey;
}

}  // namespace files
