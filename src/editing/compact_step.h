#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

namespace editing {

// A page image kept small and restored bit for bit.
//
// Forms, chosen per image:
// - Bits: every pixel has all channels equal and each value 0 or 255 (a black-and-white page in
//   any channel count): one bit per pixel, rows padded to whole bytes, 1 = white.
// - Bands: 8-bit images of other content: each row minus the row above it (mod 256, the first
//   row of a band as it is) so gradients become runs of small values, compressed with zstd in
//   horizontal bands that compress and restore in parallel.
// - Stored: the pixels as they are, when neither form is smaller (noise, other depths).
struct CompactStep {
  enum class Form { Bits, Bands, Stored };
  Form form = Form::Stored;
  int rows = 0;
  int cols = 0;
  int type = 0;                             // cv type of the image
  std::vector<std::vector<uint8_t>> bands;  // Bits: one band; Bands: zstd frames
  std::vector<int> bandRows;                // first row of each band, then `rows`
  cv::Mat stored;                           // Stored: a continuous copy of the pixels

  // Bytes of pixel data this form holds.
  size_t Bytes() const;
};

// Builds the compact form of `image` (any size and type; an empty image gives an empty
// Stored form). Throws std::bad_alloc when memory runs out.
CompactStep CompactImage(const cv::Mat& image);

// The exact pixels `step` was made from, as a new continuous image. Throws std::bad_alloc when
// memory runs out, std::runtime_error when the data is damaged.
cv::Mat RestoreImage(const CompactStep& step);
// The same into `image`, whose pixels are reused when it already has the step's size and type
// (a fresh page costs its page faults, which on some machines outweigh the restoring itself).
// Everything that may run out of memory happens before the first pixel is written, so
// std::bad_alloc leaves `image` as it was; std::runtime_error (damaged data) may leave it
// partly overwritten.
void RestoreImageInto(const CompactStep& step, cv::Mat& image);

// Testing aid: called at the start of every CompactImage ("compact") and RestoreImage
// ("restore"); a hook that throws std::bad_alloc stands for memory running out there.
// Pass nullptr to remove it.
void SetCompactFaultHook(std::function<void(const char* where)> hook);

}  // namespace editing
