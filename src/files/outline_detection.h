#pragma once
#include <opencv2/core.hpp>
#include <vector>

// Finding a photographed sheet on a page and straightening it. Points are whole pixels of the
// page image, x to the right and y down. Images are 8-bit; the search reads up to three
// channels (a grey page has one).

// Every pixel above `level` becomes 100, every other 10 (one-channel image, in place).
void BinarizePlane(cv::Mat& plane, int level);

// Cosine of the angle at p0 between the directions to p1 and to p2, in double precision; 1e-10
// under the square root keeps a zero-length side from dividing by zero.
double EdgeCosine(cv::Point p1, cv::Point p2, cv::Point p0);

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
// itself (all four corners within 2 pixels of its border). Empty when it does not qualify.
std::vector<cv::Point> QualifyingQuad(const std::vector<cv::Point>& contour, double minArea,
                                      cv::Size searched);

}  // namespace outline
