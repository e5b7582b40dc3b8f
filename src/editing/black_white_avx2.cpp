// The black-and-white row kernel for processors with AVX2, compiled for that instruction set
// through the target attribute so the rest of the program keeps the baseline.
#include <immintrin.h>

#include <array>

#include "editing/black_white_kernels.h"

namespace editing {

namespace {

// pshufb masks, the same in both 128-bit lanes. A lane holds 16 pixels as three 16-byte
// registers (48 bytes of B G R); -128 makes a zero byte.
//   Gather: channel c of the pixels found in register k.
//   Spread: output register k of 16 pixels' results, each byte three times.
struct Masks {
  alignas(32) int8_t gather[3][3][32];
  alignas(32) int8_t spread[3][32];
};

constexpr Masks MakeMasks() {
  Masks m{};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 32; ++j) {
        const int byte = 3 * (j % 16) + c - 16 * k;
        m.gather[c][k][j] = static_cast<int8_t>(byte >= 0 && byte < 16 ? byte : -128);
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 32; ++j) m.spread[k][j] = static_cast<int8_t>((16 * k + j % 16) / 3);
  }
  return m;
}

constexpr Masks kMasks = MakeMasks();

__attribute__((target("avx2"))) inline __m256i Load(const int8_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// Bytes [offset, offset + 16) of block 0 in the low lane and of block 1 (48 bytes on) in the
// high lane.
__attribute__((target("avx2"))) inline __m256i LoadPair(const uint8_t* p, int offset) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48 + offset));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"))) inline void StorePair(uint8_t* p, int offset, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + offset), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48 + offset), _mm256_extracti128_si256(v, 1));
}

__attribute__((target("avx2"))) inline __m256i Gather(const __m256i a[3], int c) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a[0], Load(kMasks.gather[c][0])),
                                         _mm256_shuffle_epi8(a[1], Load(kMasks.gather[c][1]))),
                         _mm256_shuffle_epi8(a[2], Load(kMasks.gather[c][2])));
}

__attribute__((target("avx2"))) inline __m256i SumMinusLimit(__m256i bgPairs, __m256i rPairs,
                                                             __m256i blueGreen, __m256i redLimit) {
  return _mm256_add_epi32(_mm256_madd_epi16(bgPairs, blueGreen),
                          _mm256_madd_epi16(rPairs, redLimit));
}

}  // namespace

__attribute__((target("avx2"))) int ConvertBgrRowAvx2(const uint8_t* in, uint8_t* out, int width,
                                                      int threshold) {
  // Per pixel, in 32 bits: (B, G) . (3735, 19235) + (R, 2t + 1) . (9798, -16384), which is the
  // weighted sum minus the limit: white when it is >= 0.
  const __m256i blueGreen = _mm256_set1_epi32((19235 << 16) | 3735);
  const __m256i redLimit = _mm256_set1_epi32((-16384 * 65536) | 9798);
  const __m256i odd = _mm256_set1_epi16(static_cast<int16_t>(2 * threshold + 1));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i minusOne = _mm256_set1_epi8(-1);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t* p = in + 3 * x;
    const __m256i a[3] = {LoadPair(p, 0), LoadPair(p, 16), LoadPair(p, 32)};
    const __m256i b = Gather(a, 0), g = Gather(a, 1), r = Gather(a, 2);
    // 16-bit values: pixels 0..7 of each lane in *Low, 8..15 in *High.
    const __m256i bLow = _mm256_unpacklo_epi8(b, zero), bHigh = _mm256_unpackhi_epi8(b, zero);
    const __m256i gLow = _mm256_unpacklo_epi8(g, zero), gHigh = _mm256_unpackhi_epi8(g, zero);
    const __m256i rLow = _mm256_unpacklo_epi8(r, zero), rHigh = _mm256_unpackhi_epi8(r, zero);
    const __m256i s0 = SumMinusLimit(_mm256_unpacklo_epi16(bLow, gLow),
                                     _mm256_unpacklo_epi16(rLow, odd), blueGreen, redLimit);
    const __m256i s1 = SumMinusLimit(_mm256_unpackhi_epi16(bLow, gLow),
                                     _mm256_unpackhi_epi16(rLow, odd), blueGreen, redLimit);
    const __m256i s2 = SumMinusLimit(_mm256_unpacklo_epi16(bHigh, gHigh),
                                     _mm256_unpacklo_epi16(rHigh, odd), blueGreen, redLimit);
    const __m256i s3 = SumMinusLimit(_mm256_unpackhi_epi16(bHigh, gHigh),
                                     _mm256_unpackhi_epi16(rHigh, odd), blueGreen, redLimit);
    // Saturating packs keep the sign and, lane by lane, the pixel order.
    const __m256i packed =
        _mm256_packs_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
    const __m256i white = _mm256_cmpgt_epi8(packed, minusOne);
    uint8_t* q = out + 3 * x;
    StorePair(q, 0, _mm256_shuffle_epi8(white, Load(kMasks.spread[0])));
    StorePair(q, 16, _mm256_shuffle_epi8(white, Load(kMasks.spread[1])));
    StorePair(q, 32, _mm256_shuffle_epi8(white, Load(kMasks.spread[2])));
  }
  return x;
}

}  // namespace editing
