#pragma once
#include <cstddef>
#include <cstdint>

#include "editing/cpu_features.h"

namespace editing {

// Hand-vectorised band of a quarter turn (rotate_page.cpp picks it at run time).

// How many bytes past a tile's first byte TurnBandAvx2 reads from a row: a tile at pixel c
// may run only where c * channels + TurnTileReach(channels) <= width * channels.
constexpr int TurnTileReach(int channels) { return 32 + channels; }

// One band of eight input rows turned, in tiles of 8 x 8 pixels. rows[k] (k < 8) is an input
// row and rows[k + 1] the row below it (the caller repeats the last row); the output pixel of
// row k, column c is the rounded mean (a + b + c + d + 2) >> 2 of the 2 x 2 block with
// top-left (k, c). Tiles start at pixels c0, c0 + 8, ... below c1 ((c1 - c0) a multiple of 8,
// each within TurnTileReach). Column c goes to the output row at first + (c - c0) * step,
// its eight pixels in the order of rows 7..0 when `reversed`, else 0..7.
void TurnBandAvx2(int channels, const uint8_t* const rows[9], int c0, int c1, uint8_t* first,
                  std::ptrdiff_t step, bool reversed);

}  // namespace editing
