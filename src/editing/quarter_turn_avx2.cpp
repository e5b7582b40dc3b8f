// The quarter-turn tile kernel for processors with AVX2: 2 x 2 means in bytes, then an 8 x 8
// transpose of pixels held one per 32-bit lane.
#include <immintrin.h>

#include "editing/quarter_turn_kernels.h"

namespace editing {

namespace {

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i LoadRow(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The rounded mean of four bytes from byte averages: with u = avg(a, b) and v = avg(c, d)
// (avg rounds up), (a + b + c + d + 2) >> 2 = avg(u, v) - (((a ^ b) | (c ^ d)) & (u ^ v) & 1).
// Each row's horizontal pair (u and a ^ b) serves the block above it and its own.
struct Pair {
  __m256i mean, odd;
};

template <int CN>
AVX2 inline Pair HorizontalPair(const uint8_t* row) {
  const __m256i a = LoadRow(row);
  const __m256i b = LoadRow(row + CN);
  return {_mm256_avg_epu8(a, b), _mm256_xor_si256(a, b)};
}

AVX2 inline __m256i BlockMean(const Pair& top, const Pair& bottom) {
  const __m256i up = _mm256_avg_epu8(top.mean, bottom.mean);
  const __m256i carry = _mm256_and_si256(_mm256_or_si256(top.odd, bottom.odd),
                                         _mm256_xor_si256(top.mean, bottom.mean));
  return _mm256_sub_epi8(up, _mm256_and_si256(carry, _mm256_set1_epi8(1)));
}

// The first eight pixels of `v`, one per 32-bit lane.
template <int CN>
AVX2 inline __m256i Spread(__m256i v) {
  if constexpr (CN == 4) {
    return v;
  } else if constexpr (CN == 3) {
    // Bytes 0..11 stay in the low lane, 12..23 move to the high one; then each three bytes
    // take a lane of their own.
    const __m256i halves =
        _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
    const __m256i lanes = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                           1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(halves, lanes);
  } else {
    return _mm256_cvtepu8_epi32(_mm256_castsi256_si128(v));
  }
}

// Eight pixels held one per lane, written packed.
template <int CN>
AVX2 inline void Store(uint8_t* out, __m256i v) {
  if constexpr (CN == 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
  } else if constexpr (CN == 3) {
    const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, lanes),
                                                       _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
  } else {
    const __m256i lanes =
        _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, lanes),
                                                       _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  }
}

// r[k] holds row k's eight pixels; afterwards r[j] holds column j's, rows 0..7 in order.
AVX2 inline void Transpose8x8(__m256i r[8]) {
  __m256i t[8], s[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = _mm256_unpacklo_epi32(r[k], r[k + 1]);
    t[k + 1] = _mm256_unpackhi_epi32(r[k], r[k + 1]);
  }
  for (int k = 0; k < 8; k += 4) {
    s[k] = _mm256_unpacklo_epi64(t[k], t[k + 2]);
    s[k + 1] = _mm256_unpackhi_epi64(t[k], t[k + 2]);
    s[k + 2] = _mm256_unpacklo_epi64(t[k + 1], t[k + 3]);
    s[k + 3] = _mm256_unpackhi_epi64(t[k + 1], t[k + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    r[k] = _mm256_permute2x128_si256(s[k], s[k + 4], 0x20);
    r[k + 4] = _mm256_permute2x128_si256(s[k], s[k + 4], 0x31);
  }
}

template <int CN, bool Reversed>
AVX2 void TurnBand(const uint8_t* const rows[9], int c0, int c1, uint8_t* first,
                   std::ptrdiff_t step) {
  uint8_t* out = first;
  for (int c = c0; c < c1; c += 8, out += 8 * step) {
    const int offset = c * CN;
    __m256i pixels[8];
    Pair top = HorizontalPair<CN>(rows[0] + offset);
    for (int k = 0; k < 8; ++k) {
      const Pair bottom = HorizontalPair<CN>(rows[k + 1] + offset);
      pixels[Reversed ? 7 - k : k] = Spread<CN>(BlockMean(top, bottom));
      top = bottom;
    }
    Transpose8x8(pixels);
    for (int j = 0; j < 8; ++j) Store<CN>(out + j * step, pixels[j]);
  }
}

}  // namespace

void TurnBandAvx2(int channels, const uint8_t* const rows[9], int c0, int c1, uint8_t* first,
                  std::ptrdiff_t step, bool reversed) {
  // The order is a template argument so that the eight rows stay in registers.
  using Band = void (*)(const uint8_t* const[9], int, int, uint8_t*, std::ptrdiff_t);
  static constexpr Band kBands[2][3] = {
      {TurnBand<1, false>, TurnBand<3, false>, TurnBand<4, false>},
      {TurnBand<1, true>, TurnBand<3, true>, TurnBand<4, true>}};
  kBands[reversed][channels == 1 ? 0 : channels == 3 ? 1 : 2](rows, c0, c1, first, step);
}

}  // namespace editing
