// The fax threshold and the packing of decoded rows into one-bit rows.
#include <immintrin.h>

#include <cmath>

#include "sending/fax_tiff_writer.h"

namespace sending {
namespace {

// White when 25 r + 62 g + 13 b >= 12900, in integers: the luminance in hundredths reaches 129.
// Away from 12900 the double formula's rounding error (below 1e-12) cannot change the answer;
// at exactly 12900 (1058 colours) the double sum rounds to 129.0, never below. So this equals
// IsFaxWhite for every colour, which the tests check for all 2^24 of them.
constexpr int kWhiteFrom = 12900;

inline unsigned WhiteBit(const uint8_t* p) {
  return 25 * p[0] + 62 * p[1] + 13 * p[2] >= kWhiteFrom ? 1u : 0u;
}

// pshufb masks over 48 bytes of red-green-blue held in three registers: kGather[c][k] picks
// channel c of the pixels whose samples lie in register k (-128 gives a zero byte).
struct GatherMasks {
  alignas(16) int8_t gather[3][3][16];
};

constexpr GatherMasks MakeGatherMasks() {
  GatherMasks m{};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 16; ++j) {
        const int byte = 3 * j + c - 16 * k;
        m.gather[c][k][j] = static_cast<int8_t>(byte >= 0 && byte < 16 ? byte : -128);
      }
    }
  }
  return m;
}

constexpr GatherMasks kMasks = MakeGatherMasks();

__attribute__((target("ssse3"))) inline __m128i Mask(const int8_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) inline __m128i Channel(const __m128i in[3], int c) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], Mask(kMasks.gather[c][0])),
                                   _mm_shuffle_epi8(in[1], Mask(kMasks.gather[c][1]))),
                      _mm_shuffle_epi8(in[2], Mask(kMasks.gather[c][2])));
}

// 25 r + 62 g + 13 b >= 12900 for eight pixels widened to 16 bits (the sum stays below 25501).
__attribute__((target("ssse3"))) inline __m128i WhiteWords(__m128i r, __m128i g, __m128i b) {
  const __m128i sum = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(25)), _mm_mullo_epi16(g, _mm_set1_epi16(62))),
      _mm_mullo_epi16(b, _mm_set1_epi16(13)));
  return _mm_cmpgt_epi16(sum, _mm_set1_epi16(kWhiteFrom - 1));
}

// Packs the first (width / 16) * 16 pixels of a row, 16 pixels into two bytes; returns how many
// pixels it packed.
__attribute__((target("ssse3"))) int PackRowSsse3(const uint8_t* in, int width, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  // movemask puts the first pixel in bit 0; the fax wants it in bit 7 of its byte.
  const __m128i reverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const int whole = width / 16 * 16;
  for (int x = 0; x < whole; x += 16) {
    const __m128i rgb[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x + 16)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x + 32))};
    const __m128i r = Channel(rgb, 0), g = Channel(rgb, 1), b = Channel(rgb, 2);
    const __m128i low = WhiteWords(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(g, zero),
                                   _mm_unpacklo_epi8(b, zero));
    const __m128i high = WhiteWords(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(g, zero),
                                    _mm_unpackhi_epi8(b, zero));
    const int bits = _mm_movemask_epi8(_mm_shuffle_epi8(_mm_packs_epi16(low, high), reverse));
    out[x / 8] = static_cast<uint8_t>(bits);
    out[x / 8 + 1] = static_cast<uint8_t>(bits >> 8);
  }
  return whole;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

}  // namespace

bool IsFaxWhite(uint8_t red, uint8_t green, uint8_t blue) {
  const double luminance = 0.25 * red + 0.62 * green + 0.13 * blue;
  return std::trunc(luminance) > 128.0;
}

void PackFaxRow(const uint8_t* rgb, int width, uint8_t* out) {
  if (width <= 0) return;
  int x = HasSsse3() ? PackRowSsse3(rgb, width, out) : 0;
  for (; x + 8 <= width; x += 8) {
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k) bits = (bits << 1) | WhiteBit(rgb + 3 * (x + k));
    out[x / 8] = static_cast<uint8_t>(bits);
  }
  // The last byte (x / 8 == width / 8): the remaining 0 to 7 pixels in its high bits, the rest
  // 0.
  unsigned last = 0;
  for (int k = 0; x + k < width; ++k) last |= WhiteBit(rgb + 3 * (x + k)) << (7 - k);
  out[x / 8] = static_cast<uint8_t>(last);
}

std::vector<uint8_t> PackFaxRows(const uint8_t* rgb, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const size_t rowBytes = static_cast<size_t>(width) / 8 + 1;
  std::vector<uint8_t> packed(rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    PackFaxRow(rgb + static_cast<size_t>(y) * width * 3, width, packed.data() + rowBytes * y);
  }
  return packed;
}

}  // namespace sending
