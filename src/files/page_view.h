#pragma once
#include <cstdint>
#include <span>

#include "platform/pixel_buffer.h"

namespace files {

// One page as the document writers take it: 8-bit grey or BGR pixels (a black-and-white page
// is grey with no value but 0 and 255) and the resolution in dpi. The writers need no image
// library, so the scanner's command line writes its pages without one.
struct PageView {
  platform::PixelView pixels;
  int dpiX = 200;
  int dpiY = 200;
  // The page already encoded in CCITT Group 4 (as EncodeGroup4 gives it), when it is black
  // and white and was encoded while scanned; empty when the writer must see for itself.
  std::span<const uint8_t> group4;
};

// Whether `pixels` are a black-and-white page: one channel holding no value but 0 and 255.
bool IsBlackWhitePixels(const platform::PixelView& pixels);

}  // namespace files
