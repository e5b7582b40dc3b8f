#pragma once
#include <opencv2/core.hpp>

namespace view {
struct AppState;
class CvImage;
}  // namespace view

namespace editing {

// Turning the page. Coordinates are pixels, x to the right and y down; an angle is in degrees,
// positive clockwise on the screen (+90 puts the bottom-left pixel at the top-left).

// The size of an image of `size` turned by `angle`: trunc(|sin| h + |cos| w) by
// trunc(|sin| w + |cos| h), in double precision. For +-90 the width and height swap.
cv::Size RotatedSize(double angle, cv::Size size);

// The sampling matrix of a turn of an image of `size`: [cos, sin, w / 2; -sin, cos, h / 2],
// each entry computed in double precision and stored as a float.
cv::Matx23f RotationMatrix(double angle, cv::Size size);

// Output pixel (x, y) of `size` samples `src` bilinearly at m * (x - (W - 1) / 2,
// y - (H - 1) / 2, 1), so the output's centre falls on the input's centre; positions outside
// `src` repeat its nearest border pixel. Written the straightforward way, through warpAffine
// (fixed point: positions in 1/32 pixel, weights in 1/32768, rounded to nearest).
cv::Mat QuadrangleSubPix(const cv::Mat& src, const cv::Matx23f& m, cv::Size size);

// A quarter turn with the sampling above, computed directly: the matrix puts every sample
// half a pixel off the grid on both axes, so an output pixel is the rounded mean
// (a + b + c + d + 2) >> 2 of a 2 x 2 block, the last row and column repeated. Clockwise,
// output (x, y) reads input (y + 0.5, h - 0.5 - x); anticlockwise (w - 0.5 - y, x + 0.5).
// Byte for byte what QuadrangleSubPix gives for +-90. `src` is 8-bit with 1, 3 or 4 channels
// (other types go through QuadrangleSubPix).
cv::Mat TurnQuarter(const cv::Mat& src, bool clockwise);
// The same into `dst`, whose buffer is reused when it has the turned shape and type and is not
// shared (otherwise it gets a new one).
void TurnQuarter(const cv::Mat& src, bool clockwise, cv::Mat& dst);

// `src` turned by `angle`: TurnQuarter for +-90, QuadrangleSubPix otherwise. An empty image
// stays empty.
cv::Mat RotateImage(const cv::Mat& src, double angle);

// Turns both the displayed and the source image of `page` by `angle`. The images are replaced
// by new buffers (a painter holding the old ones keeps whole old pixels). Returns 1.
int RotatePage(view::CvImage& page, double angle);

// Commands 32859 "顺时针90度" (+90) and 32860 "逆时针90度" (-90). Without a page nothing
// happens (0). Otherwise: scroll back to the top, both images turned, the page fitted, recorded
// as a step and redrawn, FaxRendered cleared; an active tracker stays where it is. Results of
// workers started before are dropped. Returns 1.
int RotatePageCommand(view::AppState& state, double angle);

}  // namespace editing
