#include "files/tiff_writing.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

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

void PackBlackWhiteRow(const uchar* grey, int width, bool setIsBlack, uint8_t* bits) {
  std::memset(bits, 0, (static_cast<size_t>(width) + 7) / 8);
  for (int x = 0; x < width; ++x) {
    if ((grey[x] == 0) == setIsBlack) bits[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
  }
}

bool WriteBlackWhiteDirectory(TIFF* tiff, const cv::Mat& blackWhite, int dpiX, int dpiY) {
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
    PackBlackWhiteRow(blackWhite.ptr<uchar>(static_cast<int>(y)), blackWhite.cols, true,
                      bits.data());
    if (TIFFWriteScanline(tiff, bits.data(), y, 0) < 0) return false;
  }
  return TIFFWriteDirectory(tiff) == 1;
}

std::vector<uint8_t> EncodeGroup4(const cv::Mat& blackWhite) {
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
