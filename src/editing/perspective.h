#pragma once
#include <opencv2/core.hpp>

namespace editing {

// Straightening a four-cornered selection. Points are whole pixels of one image, x to the
// right and y down; corners are named top-left (tl), top-right (tr), bottom-left (bl) and
// bottom-right (br). Images are 8-bit with any channel count; pixels no input reaches are 0.

// Moves the four points onto the corners of their axis-parallel bounding rectangle, in this
// order: the bottom pair to the larger y, the right pair to the larger x, the top pair to the
// smaller y, the left pair to the smaller x.
void SquareUpCorners(cv::Point& tl, cv::Point& tr, cv::Point& bl, cv::Point& br);

// `image` warped so that the quadrilateral lands on its bounding rectangle (perspective warp,
// bicubic). Same size and type as `image`. The points end on the rectangle's corners.
cv::Mat WarpQuadToRect(const cv::Mat& image, cv::Point& tl, cv::Point& tr, cv::Point& bl,
                       cv::Point& br);

// When the left edge tl-bl leans (its length is 10 pixels or more beyond its vertical extent
// dy, i.e. not dy - 10 < length < dy + 10), the canvas is first turned about tl until that edge
// is vertical (bicubic); then WarpQuadToRect. Same size and type as `canvas`; the points end on
// the corners of an axis-parallel rectangle of the result.
cv::Mat StraightenQuad(const cv::Mat& canvas, cv::Point& tl, cv::Point& tr, cv::Point& bl,
                       cv::Point& br);

// The arithmetic of StraightenQuad, without pixels.
struct StraightenPlan {
  bool turned = false;  // the left edge leaned: the canvas is turned about tl first
  double angle = 0;     // degrees of that turn, negative when bl lies left of tl
  // Inverse map of the turn: turned pixel (x, y) samples the canvas at turn * (x, y, 1).
  // OpenCV's rotation matrix about tl, stored as floats.
  cv::Matx23f turn = cv::Matx23f::eye();
  // Forward map of the warp from the (turned) quadrilateral onto its bounding rectangle,
  // stored as floats.
  cv::Matx33f perspective = cv::Matx33f::eye();
  // Whether the warp can be sampled: false when the quadrilateral spans no area (three
  // corners on one line), so no rectangle can come from it.
  bool invertible = false;
};

// Turns the points as StraightenQuad does (tr, bl and br about tl, truncated; a negative y of
// tr becomes 0), squares them up, and returns the maps between.
StraightenPlan PlanStraighten(cv::Point& tl, cv::Point& tr, cv::Point& bl, cv::Point& br);

// A picture lying on an otherwise black canvas: the crop's canvas of twice the page's size,
// described without building it.
struct PlacedPicture {
  cv::Mat picture;
  cv::Point offset;  // where the picture's top-left pixel lies on the canvas
  cv::Size canvas;
};

// The pixels inside `area` (canvas coordinates, within the canvas) of the straightened canvas:
// byte for byte the same as the same rectangle of StraightenQuad's result, but only what that
// rectangle needs is computed (the turn covers just the part the warp reads). Empty `area`:
// empty result.
cv::Mat RenderStraightened(const PlacedPicture& source, const StraightenPlan& plan,
                           const cv::Rect& area);

// The turn stage alone: pixels of `area` of the canvas turned by `turn` (inverse map, bicubic,
// 0 outside the picture). Byte for byte what warpAffine gives with INTER_CUBIC and
// WARP_INVERSE_MAP over the whole canvas.
cv::Mat RenderTurn(const PlacedPicture& source, const cv::Matx23f& turn, const cv::Rect& area);

}  // namespace editing
