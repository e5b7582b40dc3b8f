#pragma once
#include <opencv2/core.hpp>
#include <vector>

namespace files {

// The second sheet search, for photographs the contour search (FindDocumentQuad) misses: a white
// sheet on a light desk, a textured or patterned table, uneven light, a hand over one edge.
// It works on edges instead of bright areas:
// 1. the page reduced by a whole factor to at most 800 pixels on its longer side (averaging),
//    dark thin print closed over, smoothed;
//    per pixel the gradient of the colour channel that changes most (Sobel), thinned to edges;
// 2. straight segments of those edges (probabilistic Hough transform) merged into lines;
// 3. every pair of roughly parallel lines combined with another such pair gives a
//    quadrilateral; it counts when it is convex, large enough, has nearly right angles as a
//    photographed rectangle has, edges along most of each side with the sheet's side the
//    brighter one, and sides that end at its corners (a grid's lines run on through them);
// 4. the one with the most supported perimeter wins; each side is then fitted again to the
//    edge pixels along it and the corners are the fitted sides' crossings.
// Returns the corners in page pixels (sub-pixel, x right, y down), clockwise from the one with
// the smallest x + y, or an empty list when no quadrilateral counts. 8-bit pages of 1, 3 or 4
// channels (the first three are used).
std::vector<cv::Point2f> FindSheetByEdges(const cv::Mat& page);

// Four corners clockwise from the one with the smallest x + y: top-left, top-right,
// bottom-right, bottom-left for a sheet tilted less than 45 degrees.
std::vector<cv::Point2f> ClockwiseFromTopLeft(std::vector<cv::Point2f> corners);

}  // namespace files
