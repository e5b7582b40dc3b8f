#include "files/tiff_writing.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace files {

namespace {

int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff over a byte vector, so the Group 4 encoder can be used without a file.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

MemoryFile& Of(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = Of(handle);
  if (size <= 0 || file.position >= file.bytes.size()) return 0;
  const uint64_t n =
      std::min<uint64_t>(static_cast<uint64_t>(size), file.bytes.size() - file.position);
  std::memcpy(buffer, file.bytes.data() + file.position, n);
  file.position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = Of(handle);
  if (size <= 0) return 0;
  const uint64_t end = file.position + static_cast<uint64_t>(size);
  if (end > file.bytes.size()) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.position, buffer, static_cast<size_t>(size));
  file.position = end;
  return size;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = Of(handle);
  const int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(file.position)
                       : whence == SEEK_END ? static_cast<int64_t>(file.bytes.size())
                                            : 0;
  const int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0) return static_cast<toff_t>(-1);
  file.position = static_cast<uint64_t>(target);
  return file.position;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return Of(handle).bytes.size(); }
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

TIFFOpenOptions* QuietOptions() {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  return options;
}

platform::TiffHandle OpenMemoryTiff(MemoryFile& file, const char* mode) {
  TIFFOpenOptions* options = QuietOptions();
  if (!options) return nullptr;
  platform::TiffHandle tiff(TIFFClientOpenExt("memory", mode, &file, MemoryRead, MemoryWrite,
                                              MemorySeek, MemoryClose, MemorySize, MemoryMap,
                                              MemoryUnmap, options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

}  // namespace

platform::TiffHandle CreateTiffQuietly(const std::string& path) {
  TIFFOpenOptions* options = QuietOptions();
  if (!options) return nullptr;
  platform::TiffHandle tiff(TIFFOpenExt(path.c_str(), "w", options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

void PackBlackWhiteRow(const uint8_t* grey, int width, bool setIsBlack, uint8_t* bits) {
  int x = 0;
#if defined(__SSE2__)
  // Sixteen pixels a step: the sign bits of a compare with 0 are one bit a pixel, the first in
  // the low bit, which the table turns round to the first in the high bit.
  static const auto kReversed = [] {
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
      for (int bit = 0; bit < 8; ++bit) {
        if (value & (1 << bit)) table[value] |= static_cast<uint8_t>(0x80 >> bit);
      }
    }
    return table;
  }();
  const __m128i zero = _mm_setzero_si128();
  const unsigned flip = setIsBlack ? 0 : 0xffff;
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
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  if (dpiX > 0 && dpiY > 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dpiX));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dpiY));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  std::vector<uint8_t> bits((width + 7) / 8);
  for (uint32_t y = 0; y < height; ++y) {
    PackBlackWhiteRow(blackWhite.Row(static_cast<int>(y)), blackWhite.cols, true, bits.data());
    if (TIFFWriteScanline(tiff, bits.data(), y, 0) < 0) return false;
  }
  return TIFFWriteDirectory(tiff) == 1;
}

std::vector<uint8_t> EncodeGroup4(const platform::PixelView& blackWhite) {
  MemoryFile file;
  {
    platform::TiffHandle tiff = OpenMemoryTiff(file, "w");
    if (!tiff || !WriteBlackWhiteDirectory(tiff.get(), blackWhite, 0, 0)) return {};
  }
  file.position = 0;
  platform::TiffHandle tiff = OpenMemoryTiff(file, "r");
  if (!tiff || TIFFNumberOfStrips(tiff.get()) != 1) return {};
  const tmsize_t size = TIFFRawStripSize(tiff.get(), 0);
  if (size <= 0) return {};
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (TIFFReadRawStrip(tiff.get(), 0, data.data(), size) != size) return {};
  return data;
}

}  // namespace files
