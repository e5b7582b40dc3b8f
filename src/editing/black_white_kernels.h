#pragma once
#include <cstdint>

#include "editing/cpu_features.h"

namespace editing {

// Hand-vectorised rows for BlackWhite (black_white.cpp picks them at run time).

// Converts the first (width / 32) * 32 pixels of a BGR row: 255 in all three channels when
// 3735 B + 19235 G + 9798 R >= 16384 * (2 * threshold + 1), else 0 (threshold 0..254). Returns
// how many pixels it converted; the caller does the rest.
int ConvertBgrRowAvx2(const uint8_t* in, uint8_t* out, int width, int threshold);

}  // namespace editing
