#pragma once
#include <opencv2/core.hpp>
#include <vector>

// The pieces of FindSheetByEdges (sheet_edge_search.h): the edge image and its lines
// (sheet_edge_lines.cpp), and the quadrilaterals scored on them (sheet_edge_quads.cpp).
// Coordinates are pixels of the reduced work image unless said otherwise.
namespace files::edges {

struct EdgeImage {
  int factor = 1;  // page pixels per work pixel, on both axes
  cv::Mat gx, gy;  // CV_16SC1: Sobel gradient of the channel that changes most at each pixel
  cv::Mat edges;   // CV_8UC1: 255 on the thinned edges (Canny on that gradient)
  cv::Size size;   // of the work image
};

// The page reduced by a whole factor to at most 800 pixels on its longer side, smoothed, with
// its gradients and edges. An empty `edges` when the page cannot be searched.
EdgeImage MakeEdgeImage(const cv::Mat& page);

// A straight line through `point` along the unit vector `direction`, with the total length of
// the edge segments that lie on it.
struct Line {
  cv::Point2f point;
  cv::Point2f direction;
  double support = 0;
};

// The longest lines of the edge image (at most `count`), strongest first.
std::vector<Line> FindLines(const EdgeImage& image, int count);

// The best sheet among quadrilaterals made of four of `lines`, corners clockwise from the
// top-left, in work pixels; empty when none counts.
std::vector<cv::Point2f> BestQuad(const EdgeImage& image, const std::vector<Line>& lines);

}  // namespace files::edges
