#pragma once
#include <sane/sane.h>

#include <cstdint>
#include <string>

#include "platform/pixel_buffer.h"
#include "scanning/scan_types.h"

// The bytes a device sends for a frame, made into the program's pictures. Pure functions:
// tested with made-up frames.

namespace scanning {

// One frame as the device sent it: `rows` whole lines of `parameters.bytes_per_line` bytes at
// `data`. Gives 8-bit pixels: a grey frame (depth 1, 8 or 16) as one channel, 0 black and
// 255 white; an RGB frame (depth 8 or 16) as BGR; a red, green or blue frame as its one band.
// False with the reason in `error` for a format this program does not take.
bool FramePixels(const SANE_Parameters& parameters, const uint8_t* data, int rows,
                 platform::PixelBuffer* pixels, std::string* error);

// Blue, green and red bands of one size as one BGR picture; empty when they differ in size
// or one is missing.
platform::PixelBuffer MergeBands(const platform::PixelBuffer (&bands)[3]);

// The page as the mode wants it: Colour BGR (a grey device's page stays grey), Grey one
// channel, Lineart one channel holding only 0 and 255 (split at the middle grey where the
// device gave grey levels). A grey page for Grey is handed back as it is (no copy).
platform::PixelBuffer PageForMode(const platform::PixelBuffer& pixels, Mode mode);

}  // namespace scanning
