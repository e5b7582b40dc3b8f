// TIFF through libtiff over bytes in memory, without its messages. Reading: the first page;
// 16-bit grey or RGB read unchanged keeps its samples, everything else goes through libtiff's
// RGBA reader (palettes, bilevel, YCbCr, CMYK, JPEG or fax compression, tiles, orientation).
// Writing: LZW with the horizontal predictor.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "platform/image_codec_formats.h"

namespace platform::codec {
namespace {

// A file in memory for libtiff: reading from fixed bytes, or writing into a growing vector.
struct MemoryFile {
  const uint8_t* data = nullptr;        // reading
  std::vector<uint8_t>* out = nullptr;  // writing
  size_t size = 0;
  size_t offset = 0;
};

tmsize_t Read(thandle_t handle, void* buffer, tmsize_t length) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (length < 0 || !file->data || file->offset >= file->size) return 0;
  const size_t count = std::min(static_cast<size_t>(length), file->size - file->offset);
  std::memcpy(buffer, file->data + file->offset, count);
  file->offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t Write(thandle_t handle, void* buffer, tmsize_t length) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (length < 0 || !file->out) return -1;
  const size_t count = static_cast<size_t>(length);
  if (file->offset > std::numeric_limits<size_t>::max() - count) return -1;
  try {
    if (file->out->size() < file->offset + count) file->out->resize(file->offset + count);
  } catch (const std::exception&) {
    return -1;
  }
  std::memcpy(file->out->data() + file->offset, buffer, count);
  file->offset += count;
  file->size = std::max(file->size, file->offset);
  return length;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->offset;
  if (whence == SEEK_END) base = file->size;
  if (offset > std::numeric_limits<uint64_t>::max() - base) return static_cast<toff_t>(-1);
  const uint64_t target = base + offset;
  if (target > std::numeric_limits<size_t>::max() / 2) return static_cast<toff_t>(-1);
  file->offset = static_cast<size_t>(target);  // past the end reads nothing, writes extend
  return target;
}

int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }

int Map(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file->data) return 0;
  *base = const_cast<uint8_t*>(file->data);
  *size = file->size;
  return 1;
}

void Unmap(thandle_t, void*, toff_t) {}

int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

Tiff Open(MemoryFile& file, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  Tiff tiff(TIFFClientOpenExt("memory", mode, &file, Read, Write, Seek, Close, Size, Map, Unmap,
                              options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

// 8- or 16-bit grey or RGB (three or four samples, interleaved, in strips) read as stored,
// red-green-blue turned into blue-green-red; a fourth sample stays as it is (the RGBA reader
// would multiply the colours by it). Empty when the file is laid out otherwise.
cv::Mat ReadSamples(TIFF* tiff, uint32_t width, uint32_t height, uint16_t bits, uint16_t samples,
                    uint16_t photometric) {
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples == 1;
  const bool rgb = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
  if ((bits != 8 && bits != 16) || TIFFIsTiled(tiff) || planar != PLANARCONFIG_CONTIG ||
      !(grey || rgb)) {
    return {};
  }
  cv::Mat picture(static_cast<int>(height), static_cast<int>(width),
                  CV_MAKETYPE(bits == 16 ? CV_16U : CV_8U, samples));
  if (TIFFScanlineSize64(tiff) != static_cast<uint64_t>(picture.cols) * picture.elemSize()) {
    return {};
  }
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, picture.ptr<uint8_t>(static_cast<int>(y)), y, 0) != 1) return {};
  }
  if (samples == 3) cv::cvtColor(picture, picture, cv::COLOR_RGB2BGR);
  if (samples == 4) cv::cvtColor(picture, picture, cv::COLOR_RGBA2BGRA);
  return picture;
}

// The channels of the picture read unchanged through the RGBA reader: grey and bilevel one,
// RGB with an extra (alpha) sample four, other colour three.
int NaturalChannels(uint16_t samples, uint16_t photometric) {
  if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) return 1;
  return photometric == PHOTOMETRIC_RGB && samples >= 4 ? 4 : 3;
}

cv::Mat ReadThroughRgba(TIFF* tiff, uint32_t width, uint32_t height, int channels) {
  char why[1024];
  if (!TIFFRGBAImageOK(tiff, why)) return {};
  // libtiff's raster: one 32-bit word a pixel, red in the lowest byte, so red-green-blue-alpha
  // in memory on this (little-endian) machine.
  cv::Mat rgba(static_cast<int>(height), static_cast<int>(width), CV_8UC4);
  if (TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(rgba.data),
                                ORIENTATION_TOPLEFT, 1) != 1) {
    return {};
  }
  cv::Mat picture;
  if (channels == 1) {
    cv::cvtColor(rgba, picture, cv::COLOR_RGBA2BGRA);
    picture = ToMode(picture, ImageReadMode::kGrey);
  } else if (channels == 3) {
    cv::cvtColor(rgba, picture, cv::COLOR_RGBA2BGR);
  } else {
    cv::cvtColor(rgba, picture, cv::COLOR_RGBA2BGRA);
  }
  return picture;
}

}  // namespace

cv::Mat DecodeTiff(const uint8_t* data, size_t size, ImageReadMode mode) {
  static_assert(sizeof(uint32_t) == 4);
  MemoryFile file;
  file.data = data;
  file.size = size;
  const Tiff tiff = Open(file, "r");
  if (!tiff) return {};
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
    return {};
  }
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (!SidesAllowed(width, height)) return {};
  // 16 bits are kept only unchanged; in the other modes libtiff's RGBA reader brings them to 8.
  if (bits == 8 || mode == ImageReadMode::kUnchanged) {
    const cv::Mat stored = ReadSamples(tiff.get(), width, height, bits, samples, photometric);
    if (!stored.empty()) return ToMode(stored, mode);
  }
  int channels = NaturalChannels(samples, photometric);
  if (mode == ImageReadMode::kGrey) channels = 1;
  if (mode == ImageReadMode::kColour) channels = 3;
  return ReadThroughRgba(tiff.get(), width, height, channels);
}

bool EncodeTiff(const cv::Mat& image, std::vector<uint8_t>& bytes) {
  const int channels = image.channels();
  if (image.depth() != CV_8U && image.depth() != CV_16U) return false;
  if (channels != 1 && channels != 3 && channels != 4) return false;
  MemoryFile file;
  file.out = &bytes;
  {
    const Tiff tiff = Open(file, "w");
    if (!tiff) return false;
    TIFF* t = tiff.get();
    const uint16_t bits = image.depth() == CV_16U ? 16 : 8;
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.cols)) == 1 &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.rows)) == 1 &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits) == 1 &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(channels)) == 1 &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                           channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) == 1 &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1 &&
              TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) == 1 &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0)) == 1;
    if (ok && channels == 4) {
      const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
      ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &alpha) == 1;
    }
    cv::Mat row;
    for (int y = 0; ok && y < image.rows; ++y) {
      if (channels == 3) {
        cv::cvtColor(image.row(y), row, cv::COLOR_BGR2RGB);
      } else if (channels == 4) {
        cv::cvtColor(image.row(y), row, cv::COLOR_BGRA2RGBA);
      } else {
        image.row(y).copyTo(row);  // libtiff may change the row it is handed
      }
      ok = TIFFWriteScanline(t, row.data, static_cast<uint32_t>(y), 0) == 1;
    }
    if (!ok || TIFFWriteDirectory(t) != 1) return false;
  }
  bytes.resize(file.size);
  return !bytes.empty();
}

}  // namespace platform::codec
