#pragma once
#include <opencv2/core.hpp>
#include <vector>

namespace files {

// What makes a quadrilateral a sheet, and the working copies of the page both sheet searches
// (the full one in outline_detection.h, the fast one in outline_search_fast.h) go through.
// Points are whole pixels of the page image, x to the right and y down.

// Cosine of the angle at p0 between the directions to p1 and to p2, in double precision; 1e-10
// under the square root keeps a zero-length side from dividing by zero.
double EdgeCosine(cv::Point p1, cv::Point p2, cv::Point p0);

// Pieces shared by both searches.
namespace outline {

// The working area: the page's size made even (a last odd row or column dropped).
cv::Size SearchSize(cv::Size page);

// A copy of the page's working area, reduced to half size and enlarged back (Gaussian pyramid,
// 5x5), which takes out noise and fine texture.
cv::Mat SmoothedCopy(const cv::Mat& page);
// SmoothedCopy in two steps, channel by channel (the pyramid filters treat channels apart, so
// the result is the same): the working area at half size split into its searched channels,
// then one such half enlarged back to the working area's size.
std::vector<cv::Mat> SmoothedHalves(const cv::Mat& page);
cv::Mat EnlargedHalf(const cv::Mat& half, cv::Size area);

// Area a quadrilateral must exceed: (page width * page height) / 20, integer division.
double MinimumArea(cv::Size page);

// Channels the search goes through: 1 for a grey page, else the first three.
int SearchedChannels(const cv::Mat& page);

// The quadrilateral a contour gives, when it qualifies: the Douglas-Peucker polygon at 0.02 of
// the closed perimeter has exactly 4 vertices, an area above `minArea`, is convex, its corners
// at vertices 1, 2 and 3 have |cosine| below 0.3, and it is not the frame of the searched area
// itself (each of its corners within 2 pixels of a corner of that area; a sheet whose corners
// touch the area's edges qualifies). Empty when it does not qualify.
std::vector<cv::Point> QualifyingQuad(const std::vector<cv::Point>& contour, double minArea,
                                      cv::Size searched);

}  // namespace outline

}  // namespace files
