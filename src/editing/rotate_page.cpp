#include "editing/rotate_page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "editing/quarter_turn_kernels.h"
#include "view/cv_image.h"

namespace editing {

namespace {

constexpr double kPi = 3.141592653589793;
// The quarter turn works in bands of kTile input rows across a part of the columns: the rows a
// band reads stream from memory, and the output rows a part writes stay cached from one band to
// the next (each band adds kTile pixels to each of them).
constexpr int kTile = 8;
constexpr int kPartColumns = 512;  // input columns of a part; its output rows are its own
// Without the vector kernel (at the right edge, on a short last band, on older processors) the
// means go through a small block buffer.
constexpr int kBlock = 16;

// Row r of the 2 x 2 block means, pixels [c0, c1): out = (p[r][c] + p[r][c + 1] + p[r'][c] +
// p[r'][c + 1] + 2) >> 2, where `next` is row r' (r + 1, or r itself on the last row) and the
// last column stands in for its missing right neighbour.
template <int CN>
void MeanRow(const uint8_t* row, const uint8_t* next, int c0, int c1, int width, uint8_t* out) {
  const int paired = std::max(std::min(c1, width - 1), c0);  // pixels with a right neighbour
  const uint8_t* a = row + c0 * CN;
  const uint8_t* b = next + c0 * CN;
  const int n = (paired - c0) * CN;
  for (int j = 0; j < n; ++j) {
    out[j] = static_cast<uint8_t>((a[j] + a[j + CN] + b[j] + b[j + CN] + 2) >> 2);
  }
  for (int c = paired; c < c1; ++c) {
    for (int k = 0; k < CN; ++k) {
      const int v = row[c * CN + k] + next[c * CN + k];
      out[(c - c0) * CN + k] = static_cast<uint8_t>((2 * v + 2) >> 2);
    }
  }
}

// Writes a block of means (input rows [r0, r0 + rows) x columns [c0, c0 + cols)) into the
// turned image. Clockwise, input (c, r) lands on output row c, column h - 1 - r; anticlockwise
// on output row w - 1 - c, column r.
template <int CN>
void PutBlock(const uint8_t* block, int rows, int cols, int r0, int c0, cv::Mat& dst, int h, int w,
              bool clockwise) {
  constexpr int step = kBlock * CN;
  for (int c = 0; c < cols; ++c) {
    if (clockwise) {
      uint8_t* out = dst.ptr<uint8_t>(c0 + c) + (h - (r0 + rows)) * CN;
      const uint8_t* in = block + (rows - 1) * step + c * CN;
      for (int i = 0; i < rows; ++i, out += CN, in -= step) std::memcpy(out, in, CN);
    } else {
      uint8_t* out = dst.ptr<uint8_t>(w - 1 - (c0 + c)) + r0 * CN;
      const uint8_t* in = block + c * CN;
      for (int i = 0; i < rows; ++i, out += CN, in += step) std::memcpy(out, in, CN);
    }
  }
}

// Input rows [r0, r1) x columns [c0, c1), block by block through the buffer.
template <int CN>
void TurnRect(const cv::Mat& src, cv::Mat& dst, int r0, int r1, int c0, int c1, bool clockwise) {
  const int h = src.rows;
  const int w = src.cols;
  uint8_t block[kBlock * kBlock * CN];
  for (int b0 = r0; b0 < r1; b0 += kBlock) {
    const int rows = std::min(kBlock, r1 - b0);
    for (int a0 = c0; a0 < c1; a0 += kBlock) {
      const int a1 = std::min(a0 + kBlock, c1);
      for (int i = 0; i < rows; ++i) {
        const int r = b0 + i;
        MeanRow<CN>(src.ptr<uint8_t>(r), src.ptr<uint8_t>(std::min(r + 1, h - 1)), a0, a1, w,
                    block + i * kBlock * CN);
      }
      PutBlock<CN>(block, rows, a1 - a0, b0, a0, dst, h, w, clockwise);
    }
  }
}

// The columns [c0, result) that the vector kernel takes: whole tiles whose reads stay within
// the row.
template <int CN>
int TiledEnd(int c0, int c1, int width) {
  static const bool avx2 = HasAvx2();
  const int lastStart = (width * CN - TurnTileReach(CN)) / CN;  // c * CN + reach <= width * CN
  if (!avx2 || width * CN < TurnTileReach(CN) || lastStart < c0) return c0;
  const int tiles = std::min((c1 - c0) / kTile, (lastStart - c0) / kTile + 1);
  return c0 + tiles * kTile;
}

// Input columns [c0, c1), all rows, band by band.
template <int CN>
void TurnPart(const cv::Mat& src, cv::Mat& dst, int c0, int c1, bool clockwise) {
  const int h = src.rows;
  const int w = src.cols;
  const int tiled = TiledEnd<CN>(c0, c1, w);
  for (int r0 = 0; r0 < h; r0 += kTile) {
    if (tiled == c0 || r0 + kTile > h) {
      TurnRect<CN>(src, dst, r0, std::min(r0 + kTile, h), c0, c1, clockwise);
      continue;
    }
    const uint8_t* rows[kTile + 1];
    for (int k = 0; k <= kTile; ++k) rows[k] = src.ptr<uint8_t>(std::min(r0 + k, h - 1));
    if (clockwise) {
      TurnBandAvx2(CN, rows, c0, tiled, dst.ptr<uint8_t>(c0) + (h - r0 - kTile) * CN,
                   static_cast<std::ptrdiff_t>(dst.step), true);
    } else {
      TurnBandAvx2(CN, rows, c0, tiled, dst.ptr<uint8_t>(w - 1 - c0) + r0 * CN,
                   -static_cast<std::ptrdiff_t>(dst.step), false);
    }
    TurnRect<CN>(src, dst, r0, r0 + kTile, tiled, c1, clockwise);
  }
}

template <int CN>
void TurnAll(const cv::Mat& src, cv::Mat& dst, bool clockwise) {
  const int parts = (src.cols + kPartColumns - 1) / kPartColumns;
  // Parts are cut on tile edges so that tiles stay whole.
  const int partColumns = ((src.cols + parts - 1) / parts + kTile - 1) / kTile * kTile;
  cv::parallel_for_(cv::Range(0, parts), [&](const cv::Range& range) {
    for (int p = range.start; p < range.end; ++p) {
      const int c0 = p * partColumns;
      if (c0 < src.cols)
        TurnPart<CN>(src, dst, c0, std::min(c0 + partColumns, src.cols), clockwise);
    }
  });
}

}  // namespace

cv::Size RotatedSize(double angle, cv::Size size) {
  const double theta = angle / 180 * kPi;
  const double s = std::fabs(std::sin(theta));
  const double c = std::fabs(std::cos(theta));
  return cv::Size(static_cast<int>(s * size.height + c * size.width),
                  static_cast<int>(s * size.width + c * size.height));
}

cv::Matx23f RotationMatrix(double angle, cv::Size size) {
  const double theta = angle / 180 * kPi;
  return cv::Matx23f(static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)),
                     static_cast<float>(size.width * 0.5), static_cast<float>(-std::sin(theta)),
                     static_cast<float>(std::cos(theta)), static_cast<float>(size.height * 0.5));
}

cv::Mat QuadrangleSubPix(const cv::Mat& src, const cv::Matx23f& m, cv::Size size) {
  // The matrix measures output positions from the output's centre; warpAffine measures them
  // from its top-left pixel, so the centre offset moves into the translation.
  cv::Matx23d a = m;
  const double dx = (size.width - 1) * 0.5;
  const double dy = (size.height - 1) * 0.5;
  a(0, 2) -= a(0, 0) * dx + a(0, 1) * dy;
  a(1, 2) -= a(1, 0) * dx + a(1, 1) * dy;
  cv::Mat dst;
  cv::warpAffine(src, dst, a, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  return dst;
}

cv::Mat TurnQuarter(const cv::Mat& src, bool clockwise) {
  cv::Mat dst;
  TurnQuarter(src, clockwise, dst);
  return dst;
}

void TurnQuarter(const cv::Mat& src, bool clockwise, cv::Mat& dst) {
  if (src.empty()) {
    dst.release();
    return;
  }
  if (src.depth() != CV_8U || (src.channels() != 1 && src.channels() != 3 && src.channels() != 4)) {
    const double angle = clockwise ? 90 : -90;
    dst = QuadrangleSubPix(src, RotationMatrix(angle, src.size()), RotatedSize(angle, src.size()));
    return;
  }
  // A fresh buffer unless `dst` already has the shape and is nobody else's; never `src` itself.
  if (dst.data == src.data || dst.rows != src.cols || dst.cols != src.rows ||
      dst.type() != src.type() || !dst.isContinuous() || (dst.u && dst.u->refcount > 1)) {
    dst = cv::Mat(src.cols, src.rows, src.type());
  }
  switch (src.channels()) {
    case 1:
      TurnAll<1>(src, dst, clockwise);
      break;
    case 3:
      TurnAll<3>(src, dst, clockwise);
      break;
    default:
      TurnAll<4>(src, dst, clockwise);
      break;
  }
}

cv::Mat RotateImage(const cv::Mat& src, double angle) {
  if (src.empty()) return cv::Mat();
  if (angle == 90 || angle == -90) return TurnQuarter(src, angle == 90);
  return QuadrangleSubPix(src, RotationMatrix(angle, src.size()), RotatedSize(angle, src.size()));
}

int RotatePage(view::CvImage& page, double angle) {
  const cv::Mat shown = std::as_const(page).Image();
  if (shown.empty()) return 1;
  // Both results are made before either image is replaced, so a failure leaves the page whole.
  cv::Mat turned = RotateImage(shown, angle);
  cv::Mat turnedSource = RotateImage(page.Source(), angle);
  page.Image() = std::move(turned);
  page.Source() = std::move(turnedSource);
  return 1;
}

}  // namespace editing
