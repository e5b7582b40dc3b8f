/*
 * Tells whether a page can be stored with one bit per pixel, going row by row and stopping at the
 * first grey value.
 */
#include "files/page_view.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace files {

bool IsBlackWhitePixels(const platform::PixelView& pixels) {
  if (pixels.Empty() || pixels.channels != 1) return false;
  const size_t n = static_cast<size_t>(pixels.cols);
  for (int y = 0; y < pixels.rows; ++y) {
    const uint8_t* row = pixels.Row(y);
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: each must equal 0 or 255.
    const __m128i black = _mm_setzero_si128(), white = _mm_set1_epi8(-1);
    for (; i + 16 <= n; i += 16) {
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      const __m128i either =
          _mm_or_si128(_mm_cmpeq_epi8(values, black), _mm_cmpeq_epi8(values, white));
      // One mask bit per byte: a single value of 128 among the sixteen clears its bit, and the
      // page is not black and white.
      if (_mm_movemask_epi8(either) != 0xffff) return false;
    }
#endif
    // The last cols % 16 pixels, or the whole row without SSE2.
    for (; i < n; ++i) {
      if (row[i] != 0 && row[i] != 255) return false;
    }
  }
  return true;
}

}  // namespace files
