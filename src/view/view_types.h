#pragma once

namespace view {

// Rectangle in canvas pixels, Windows style: right and bottom are one past the last pixel.
struct ViewRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const ViewRect&) const = default;
};

// Where the page sits on the canvas: the ruler origin and the page's display size at 100 %.
struct PagePlacementRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PagePlacementRect&) const = default;
};

// The vertical scroll bar's record; position is in canvas pixels.
struct ScrollRecord {
  int minimum = 0, maximum = 1, page = 0, position = 0;
};

struct CanvasPoint {
  int x = 0, y = 0;
  bool operator==(const CanvasPoint&) const = default;
};

}  // namespace view
