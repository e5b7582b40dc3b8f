/*
 * Stores black-and-white pictures as one-bit Group 4 directories, each in a single strip. Pixels
 * are packed a row at a time and handed to libtiff, which compresses them. EncodeGroup4 runs that
 * same path on a file in memory and keeps only the strip, which WriteGroup4Directory can later put
 * into another TIFF without encoding again. Both directory writers take their tags from
 * SetGroup4Fields, so stored data and the fields describing it agree.
 */
#include "files/tiff_writing.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/memory_tiff.h"

namespace files {

void SetGroup4Fields(TIFF* tiff, uint32_t width, uint32_t height, int dpiX, int dpiY) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // One strip for the whole page: the raw writer puts all its data in strip 0. The floor of 1
  // avoids a strip of no rows.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(height, 1));
  // With either value missing, neither resolution tag is written.
  if (dpiX > 0 && dpiY > 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dpiX));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dpiY));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
}

platform::TiffHandle CreateTiffQuietly(const std::string& path) {
  TIFFOpenOptions* options = QuietTiffOptions();
  if (!options) return nullptr;
  platform::TiffHandle tiff(TIFFOpenExt(path.c_str(), "w", options));
  // The options are needed only during the open, so they are freed whether or not it succeeded.
  TIFFOpenOptionsFree(options);
  return tiff;
}

// Only 0 counts as black; any other value is white. `bits` must have room for (width + 7) / 8
// bytes.
void PackBlackWhiteRow(const uint8_t* grey, int width, bool setIsBlack, uint8_t* bits) {
  int x = 0;
#if defined(__SSE2__)
  // Sixteen pixels a step: the sign bits of a compare with 0 are one bit a pixel, the first in
  // the low bit, which the table turns round to the first in the high bit.
  static const auto kReversed = [] {
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
      for (int bit = 0; bit < 8; ++bit) {
        // Bit 0 moves to bit 7 and so on: 0x06 becomes 0x60.
        if (value & (1 << bit)) table[value] |= static_cast<uint8_t>(0x80 >> bit);
      }
    }
    return table;
  }();
  const __m128i zero = _mm_setzero_si128();
  // The compare marks black pixels, so the mask is inverted when set bits are to mean white.
  // Flipping just 16 bits keeps `set >> 8` within the table.
  const unsigned flip = setIsBlack ? 0 : 0xffff;
  // A width of 35 takes two steps for 32 pixels and leaves 3 to the loop below, whose byte keeps
  // its low five bits 0.
  for (; x + 16 <= width; x += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
    const unsigned set =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, zero))) ^ flip;
    bits[x >> 3] = kReversed[set & 0xff];
    bits[(x >> 3) + 1] = kReversed[set >> 8];
  }
#endif
  // The rest a byte (eight pixels, the first in the high bit) at a time; the last may be partial.
  for (; x < width; x += 8) {
    const int count = std::min(8, width - x);
    uint8_t byte = 0;
    for (int i = 0; i < count; ++i) {
      byte |= static_cast<uint8_t>(((grey[x + i] == 0) == setIsBlack) << (7 - i));
    }
    bits[x >> 3] = byte;
  }
}

bool WriteBlackWhiteDirectory(TIFF* tiff, const platform::PixelView& blackWhite, int dpiX,
                              int dpiY) {
  const uint32_t width = static_cast<uint32_t>(blackWhite.cols);
  const uint32_t height = static_cast<uint32_t>(blackWhite.rows);
  SetGroup4Fields(tiff, width, height, dpiX, dpiY);
  std::vector<uint8_t> bits((width + 7) / 8);
  for (uint32_t y = 0; y < height; ++y) {
    // Set bits are black here because the directory is min-is-white.
    PackBlackWhiteRow(blackWhite.Row(static_cast<int>(y)), blackWhite.cols, true, bits.data());
    if (TIFFWriteScanline(tiff, bits.data(), y, 0) < 0) return false;
  }
  return TIFFWriteDirectory(tiff) == 1;
}

bool WriteGroup4Directory(TIFF* tiff, int width, int height, std::span<const uint8_t> group4,
                          int dpiX, int dpiY) {
  if (width <= 0 || height <= 0 || group4.empty()) return false;
  SetGroup4Fields(tiff, static_cast<uint32_t>(width), static_cast<uint32_t>(height), dpiX, dpiY);
  const auto size = static_cast<tmsize_t>(group4.size());
  // The raw call bypasses the encoder, so the bytes land unchanged; a short write counts as
  // failure.
  return TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(group4.data()), size) == size &&
         TIFFWriteDirectory(tiff) == 1;
}

std::vector<uint8_t> EncodeGroup4(const platform::PixelView& blackWhite) {
  MemoryFile file;
  {
    // The inner scope closes the TIFF before its strip is taken from `file`, which is declared
    // outside so that it outlives the handle.
    platform::TiffHandle tiff = OpenMemoryTiff(file, "w");
    if (!tiff || !WriteBlackWhiteDirectory(tiff.get(), blackWhite, 0, 0)) return {};
  }
  return OnlyStripOf(file);
}

}  // namespace files
