#pragma once
#include <opencv2/core.hpp>
#include <vector>

#include "files/outline_rules.h"

namespace files {

// Finding a photographed sheet on a page and straightening it. Points are whole pixels of the
// page image, x to the right and y down. Images are 8-bit; the search reads up to three
// channels (a grey page has one).

// Every pixel above `level` becomes 100, every other 10 (one-channel image, in place).
void BinarizePlane(cv::Mat& plane, int level);

// Rearranges four points into top-left, top-right, bottom-left, bottom-right: the two with the
// smallest x (selection sort, the earlier one first on equal x) are the left pair, the smaller
// y of each pair on top (on equal y the earlier one).
void OrderCorners(cv::Point& a, cv::Point& b, cv::Point& c, cv::Point& d);

// The search over the whole fixed order: channel 1..3, plane level 50..100 by 5, threshold
// level (l + 1) * 255 / 11 for l = 0..10, contours in the order they are found. Returns the
// four vertices of the first qualifying quadrilateral, in its polygon's order, or an empty list.
// Runs every pass as listed; FindDocumentQuad (outline_search_fast.h) gives the same answer
// with far fewer passes. Kept for tests and benchmarks.
std::vector<cv::Point> FindDocumentQuadFullSearch(const cv::Mat& image);

// The straightened sheet: the first quadrilateral FindDocumentQuad finds, its corners ordered,
// straightened (StraightenQuad) on a black canvas of twice the page's size with the page's
// top-left at (width / 2, height / 2); the result is the corners' rectangle of that canvas,
// limited to it. An empty Mat when no sheet was found or that rectangle is empty.
cv::Mat DetectDocument(const cv::Mat& page);

}  // namespace files
