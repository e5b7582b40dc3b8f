#pragma once
#include <QRect>
#include <opencv2/core.hpp>

#include "view/view_types.h"

class QPainter;

namespace view {

struct AppState;

// The magnifier of the four-corner tracker: while a handle of a quadrilateral tracker (crop,
// corner adjustment) is dragged, a round loupe beside the pointer shows the page around the
// pointer three times larger, with the frame's lines and a cross at the pointer.

constexpr int kLoupeRadius = 64;  // canvas pixels
constexpr int kLoupeZoom = 3;

// Whether the loupe is shown now: a handle of a tracker that is neither a region nor a seal is
// being dragged (the host holds the capture).
bool LoupeShown(const AppState& state);

// Where the loupe is drawn for the pointer at `pointer` on a canvas of `client`: its box, up and
// to the right of the pointer, moved to the other side near the canvas's edges.
QRect LoupeRect(CanvasPoint pointer, const QRect& client);

// Draws the loupe for the pointer at state.MousePrevious. `picture` is the displayed image
// (rows bottom-up when `origin` is 1), drawn in `view` with the page scrolled by `scroll`.
void DrawLoupe(QPainter& painter, const AppState& state, const cv::Mat& picture, int origin,
               const ViewRect& view, int scroll);

}  // namespace view
