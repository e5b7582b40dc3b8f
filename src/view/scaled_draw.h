#pragma once
#include <QImage>
#include <cstdint>
#include <opencv2/core.hpp>

#include "view/view_types.h"

class QPainter;

namespace view {

// A page scaled to its destination size, kept between paints so that a repaint (tracker drag,
// scrolling, status updates) only blits. The key says which picture and which size it holds.
struct ScaledImageCache {
  struct Key {
    const uchar* data = nullptr;  // the source Mat's first pixel
    int cols = 0, rows = 0, type = -1;
    size_t step = 0;
    uint64_t generation = 0;  // CvImage::Generation() of the holder the Mat came from
    int origin = 0;
    int width = 0, height = 0;  // destination size in canvas pixels
    bool operator==(const Key&) const = default;
  };
  Key key;
  QImage scaled;  // Format_RGB32, width x height
};

// Paints `image` (8-bit, 1, 3 or 4 channels; origin 1 = rows stored bottom-up) into `dest`,
// starting `scroll` display rows down:
// - k = image rows / placementHeight (floating point); the first image row shown at dest's top
//   edge is trunc(scroll * k); the vertical scale stays dest height / image rows, so the part of
//   dest that would lie past the last row is left untouched.
// - Shrinking (image wider than dest) averages the covered pixels (area filter); enlarging
//   repeats pixels (nearest), as a plain stretch would.
// The whole picture is scaled once per (picture, generation, dest size) into `cache` (may be
// null: nothing is kept); scrolling only moves the blit window. Nothing is drawn for an empty
// or unsupported image or an empty dest.
void DrawMatScaled(QPainter& painter, const cv::Mat& image, int origin, uint64_t generation,
                   const ViewRect& dest, int placementHeight, int scroll, ScaledImageCache* cache);

// The whole image scaled to width x height (area filter when shrinking, nearest when
// enlarging), as an opaque Format_RGB32 copy, rows top-down. Null for nothing to draw.
QImage ScaleMatForDisplay(const cv::Mat& image, int origin, int width, int height);

}  // namespace view
