#include "editing/black_white.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>

#include "editing/black_white_kernels.h"

namespace editing {

namespace {

// OpenCV's fixed-point BGR2GRAY weights for 8-bit images (0.114, 0.587, 0.299 scaled by 2^15;
// they sum to 1 << 15). Checked against cv::cvtColor for every colour by the tests.
constexpr int kBlueWeight = 3735;
constexpr int kGreenWeight = 19235;
constexpr int kRedWeight = 9798;
constexpr int kShift = 15;

// grey > t  <=>  (sum + 2^14) >> 15 >= t + 1  <=>  sum >= ((t + 1) << 15) - 2^14.
// With t clamped to 255 the limit exceeds every possible sum: all black.
int WeightedSumLimit(int threshold) {
  const int t = std::min(threshold, 255);
  return ((t + 1) << kShift) - (1 << (kShift - 1));
}

#if CV_SIMD128
using namespace cv;  // the universal intrinsics (v_uint8x16, v_dotprod, ...)

// 16 pixels: the weighted sums in 32 bits (pairs of 16-bit products added by v_dotprod), each
// compared with the limit; the 0/-1 masks packed down to bytes are the 0/255 results.
inline v_uint8x16 Decide16(const v_uint8x16& b, const v_uint8x16& g, const v_uint8x16& r,
                           const v_int32x4& limit) {
  const v_int16x8 blueGreen(kBlueWeight, kGreenWeight, kBlueWeight, kGreenWeight, kBlueWeight,
                            kGreenWeight, kBlueWeight, kGreenWeight);
  const v_int16x8 redNone(kRedWeight, 0, kRedWeight, 0, kRedWeight, 0, kRedWeight, 0);
  const v_int16x8 zero = v_setzero_s16();
  v_uint16x8 b0, b1, g0, g1, r0, r1;
  v_expand(b, b0, b1);
  v_expand(g, g0, g1);
  v_expand(r, r0, r1);
  v_int16x8 bg[4], rz[4];
  v_zip(v_reinterpret_as_s16(b0), v_reinterpret_as_s16(g0), bg[0], bg[1]);
  v_zip(v_reinterpret_as_s16(b1), v_reinterpret_as_s16(g1), bg[2], bg[3]);
  v_zip(v_reinterpret_as_s16(r0), zero, rz[0], rz[1]);
  v_zip(v_reinterpret_as_s16(r1), zero, rz[2], rz[3]);
  v_int32x4 mask[4];
  for (int i = 0; i < 4; ++i) {
    const v_int32x4 sum = v_dotprod(bg[i], blueGreen) + v_dotprod(rz[i], redNone);
    mask[i] = v_reinterpret_as_s32(sum >= limit);
  }
  const v_int16x8 low = v_pack(mask[0], mask[1]);
  const v_int16x8 high = v_pack(mask[2], mask[3]);
  return v_reinterpret_as_u8(v_pack(low, high));
}
#endif

// One row of a `channels`-channel BGR image to black-and-white BGR: three-channel rows 32 pixels
// at a time with AVX2 where the processor has it, then 16 at a time with the build's 128-bit
// vectors, the rest one by one with the same arithmetic.
template <int channels>
void ConvertRow(const uint8_t* in, uint8_t* out, int width, int threshold) {
  const int limit = WeightedSumLimit(threshold);
  int x = 0;
  if constexpr (channels == 3) {
    static const bool avx2 = HasAvx2();
    if (avx2) x = ConvertBgrRowAvx2(in, out, width, threshold);
  }
#if CV_SIMD128
  const v_int32x4 limits = v_setall_s32(limit);
  for (; x + 16 <= width; x += 16) {
    v_uint8x16 v;
    if constexpr (channels == 1) {
      const v_uint8x16 grey = v_load(in + x);
      v = threshold >= 255 ? v_setzero_u8() : (grey > v_setall_u8(static_cast<uint8_t>(threshold)));
    } else if constexpr (channels == 3) {
      v_uint8x16 b, g, r;
      v_load_deinterleave(in + 3 * x, b, g, r);
      v = Decide16(b, g, r, limits);
    } else {
      v_uint8x16 b, g, r, a;
      v_load_deinterleave(in + 4 * x, b, g, r, a);
      v = Decide16(b, g, r, limits);
    }
    v_store_interleave(out + 3 * x, v, v, v);
  }
#endif
  for (; x < width; ++x) {
    const uint8_t* p = in + x * channels;
    int sum;
    if constexpr (channels == 1) {
      sum = p[0] << kShift;
    } else {
      sum = p[0] * kBlueWeight + p[1] * kGreenWeight + p[2] * kRedWeight;
    }
    const uint8_t v = static_cast<uint8_t>(-(sum >= limit));  // 255 or 0
    out[3 * x] = v;
    out[3 * x + 1] = v;
    out[3 * x + 2] = v;
  }
}

}  // namespace

bool BlackWhite(const cv::Mat& src, int threshold, cv::Mat& out) {
  if (threshold < 0 || src.empty() || src.depth() != CV_8U) return false;
  const int channels = src.channels();
  if (channels != 1 && channels != 3 && channels != 4) return false;
  const cv::Mat in = src;  // keeps the pixels alive should `out` be `src` and be reallocated
  out.create(in.rows, in.cols, CV_8UC3);
  threshold = std::min(threshold, 255);
  const int width = in.cols;
  auto rows = [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      const uint8_t* s = in.ptr<uint8_t>(y);
      uint8_t* d = out.ptr<uint8_t>(y);
      switch (channels) {
        case 1:
          ConvertRow<1>(s, d, width, threshold);
          break;
        case 3:
          ConvertRow<3>(s, d, width, threshold);
          break;
        default:
          ConvertRow<4>(s, d, width, threshold);
          break;
      }
    }
  };
  // Stripes of about 64 rows: few enough to keep the scheduling cheap, enough to share
  // the rows evenly between cores.
  cv::parallel_for_(cv::Range(0, in.rows), rows, std::max(1.0, in.rows / 64.0));
  return true;
}

}  // namespace editing
