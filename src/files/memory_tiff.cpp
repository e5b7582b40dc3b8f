/*
 * Lets libtiff read and write a TIFF held in a byte vector. The callbacks work on a MemoryFile
 * handed over as libtiff's client handle, so its bytes and position are the only state they share.
 * A TIFF is written through a "w" handle, which must be closed first, since libtiff completes the
 * directory on closing; OnlyStripOf then reopens the same bytes and takes out the strip still
 * compressed.
 */
#include "files/memory_tiff.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace files {

namespace {

// Returning 1 marks the message as handled, so libtiff does not pass it on to its global handlers.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

MemoryFile& Of(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = Of(handle);
  // A position at or past the end reads nothing; this also keeps the unsigned subtraction below
  // from wrapping.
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
  // A seek may have gone past the end, and resize fills the gap with zeros: 8 bytes, position 12
  // and a write of 4 give 16 bytes, with 8 to 11 zero. Writes inside the data overwrite it and
  // keep the size.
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
  // toff_t is unsigned, so a backward offset arrives as a huge number; the signed cast makes it
  // negative again.
  const int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0) return static_cast<toff_t>(-1);
  file.position = static_cast<uint64_t>(target);
  return file.position;
}

// The caller owns the MemoryFile, so its bytes stay usable after the handle is closed.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return Of(handle).bytes.size(); }
// 0 means that mapping is unavailable, and libtiff reads through MemoryRead instead.
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

}  // namespace

TIFFOpenOptions* QuietTiffOptions() {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  return options;
}

platform::TiffHandle OpenMemoryTiff(MemoryFile& file, const char* mode) {
  TIFFOpenOptions* options = QuietTiffOptions();
  if (!options) return nullptr;
  platform::TiffHandle tiff(TIFFClientOpenExt("memory", mode, &file, MemoryRead, MemoryWrite,
                                              MemorySeek, MemoryClose, MemorySize, MemoryMap,
                                              MemoryUnmap, options));
  // libtiff copies what it needs while opening, so the options can go whether or not that
  // succeeded.
  TIFFOpenOptionsFree(options);
  return tiff;
}

std::vector<uint8_t> OnlyStripOf(MemoryFile& file) {
  // Writing leaves the position where it last ended, while the header to be read is at byte 0.
  file.position = 0;
  platform::TiffHandle tiff = OpenMemoryTiff(file, "r");
  if (!tiff || TIFFNumberOfStrips(tiff.get()) != 1) return {};
  const tmsize_t size = TIFFRawStripSize(tiff.get(), 0);
  if (size <= 0) return {};
  std::vector<uint8_t> data(static_cast<size_t>(size));
  // A short read gives an empty result, so a caller never gets part of a strip.
  if (TIFFReadRawStrip(tiff.get(), 0, data.data(), size) != size) return {};
  return data;
}

}  // namespace files
