#pragma once
#include <array>
#include <opencv2/core.hpp>

#include "view/view_types.h"

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// Cropping a four-cornered selection out of the page with perspective correction.
//
// The page P (w x h pixels) lies on a black canvas of 2w x 2h with its top-left pixel at
// (w / 2, h / 2) (integer halves), so that turning the selection upright keeps what leaves the
// page's edges. Canvas coordinates are pixels of that canvas, x right, y down.

// The tracker's corners (canvas of the window) in crop-canvas pixels:
// X = trunc((cx - left) * sx + w / 2), Y = trunc((cy - top) * sy + scroll * sy + h / 2)
// with (left, top) the top-left corner of `view`, the current view rectangle (where the page is
// drawn; it follows the ruler when the window is resized), sx = w / view width and
// sy = h / view height. For the top-right and bottom-left corners the integer differences
// cx - left and cy - top are taken as absolute values before scaling.
struct CropCorners {
  cv::Point tl, tr, bl, br;
};
CropCorners MapCropCorners(view::CanvasPoint tl, view::CanvasPoint tr, view::CanvasPoint bl,
                           view::CanvasPoint br, const view::ViewRect& view, int scroll,
                           cv::Size page);

// The rectangle cut out of the straightened canvas (`canvas` its size) once the corners
// describe an axis-parallel rectangle: (tl.x, tl.y, tr.x - tl.x, bl.y - tl.y), then an x or y
// of 0 or less becomes 1, a width or height of the canvas's or more becomes the canvas's - 1,
// and the rectangle is limited to the canvas. Empty when the straightened rectangle has no
// width or height, or lies wholly outside the canvas.
cv::Rect CutRectangle(cv::Point tl, cv::Point tr, cv::Point bl, cv::Size canvas);

// The crop of `page` for corners in crop-canvas pixels: straightened (StraightenQuad) and cut
// out. Only the cut rectangle is computed. Empty when the selection gives no rectangle (see
// CutRectangle) or spans no area.
cv::Mat CropQuad(const cv::Mat& page, CropCorners corners);

// Command 32838 "裁剪": without a page "请先打开图片，再截取盖章" / "提示" (owned by the main
// window) and 0. Otherwise a 100 x 100 tracker at the page origin (replacing any other), the
// whole canvas repainted with erase, EditMode 1, and 1.
int StartCrop(view::AppState& state);

// What the tracker's OK and command 32855 "确定" apply: nothing without EditMode or without an
// active tracker; EditMode 1 crops the page (ApplyCrop), 2 stamps the seal (ApplySealOverlay).
// Install it as AppState::ApplyTrackerEdit.
void ApplyTrackerEdit(view::AppState& state);

// The crop of the page under the active tracker. The page becomes the cut-out (displayed and
// source), recorded as a step with an empty file path (the page no longer stands for a file),
// shown at the zoom it had, scrolled to the top; tracker gone, EditMode 0, zoom steps 0,
// FaxRendered cleared. A selection that gives no rectangle is refused with a message and
// changes nothing (page, history, tracker, file path). Returns whether the page was cropped.
bool ApplyCrop(view::AppState& state);

}  // namespace editing
