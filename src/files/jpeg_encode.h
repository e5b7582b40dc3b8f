#pragma once
#include <cstdint>
#include <vector>

#include "platform/pixel_buffer.h"

namespace files {

// The quality grey and colour pages of a saved document are compressed at.
inline constexpr int kDocumentJpegQuality = 85;

// Encodes an 8-bit grey or BGR picture as a baseline JFIF file in memory with libjpeg (grey
// stays one component, colour becomes YCbCr), recording the resolution in dpi when both are
// above 0. Empty for another kind of picture or when libjpeg fails.
std::vector<uint8_t> EncodeJpeg(const platform::PixelView& image, int quality, int dpiX = 0,
                                int dpiY = 0);

}  // namespace files
