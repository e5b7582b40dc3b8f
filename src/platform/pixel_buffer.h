#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Pictures as plain bytes, for the programs and code that must not load an image library (the
// scanner's command line): 8-bit pixels, one channel (grey) or three (blue, green, red), in
// rows that may be padded.
namespace platform {

// Pixels kept by someone else: `rows` rows of `cols` pixels of `channels` bytes, each row
// `stride` bytes after the one before.
struct PixelView {
  const uint8_t* data = nullptr;
  int rows = 0;
  int cols = 0;
  int channels = 1;
  size_t stride = 0;

  bool Empty() const { return data == nullptr || rows <= 0 || cols <= 0; }
  const uint8_t* Row(int y) const { return data + stride * static_cast<size_t>(y); }
};

// Pixels of its own, laid out as PixelView says. Copies share the bytes, so a page handed on
// from thread to thread costs no copy; the bytes go with the last copy.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Room for the pixels, not cleared (they are about to be written); `stride` 0 means rows
  // without padding.
  PixelBuffer(int rows, int cols, int channels, size_t stride = 0);

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  int Channels() const { return channels_; }
  size_t Stride() const { return stride_; }
  bool Empty() const { return !bytes_ || rows_ <= 0 || cols_ <= 0; }

  uint8_t* Data() { return bytes_.get(); }
  const uint8_t* Data() const { return bytes_.get(); }
  uint8_t* Row(int y) { return bytes_.get() + stride_ * static_cast<size_t>(y); }
  const uint8_t* Row(int y) const { return bytes_.get() + stride_ * static_cast<size_t>(y); }
  PixelView View() const { return {bytes_.get(), rows_, cols_, channels_, stride_}; }

  // Only the first `rows` rows count from now on (the bytes stay; fewer rows than there are).
  void KeepRows(int rows);
  // Only the first `cols` pixels of each row count (the rest is padding), as `channels`
  // channels: the same bytes seen narrower, for a frame whose lines carry padding.
  void KeepCols(int cols, int channels);

  // The bytes' owner, for another kind of picture that shares them (and so keeps them).
  const std::shared_ptr<uint8_t[]>& Bytes() const { return bytes_; }

 private:
  std::shared_ptr<uint8_t[]> bytes_;
  int rows_ = 0;
  int cols_ = 0;
  int channels_ = 1;
  size_t stride_ = 0;
};

}  // namespace platform
