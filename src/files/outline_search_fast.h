#pragma once
#include <opencv2/core.hpp>
#include <vector>

namespace files {

// The sheet search with far fewer passes than the full fixed-order search
// (FindDocumentQuadFullSearch in outline_detection.h), returning exactly its quadrilateral for
// every image:
// - The plane image only holds 10 and 100, so within one plane level the threshold levels 23
//   to 92 give one and the same binary image (channel above the plane level) and the levels
//   from 115 up an empty one: one contour search per plane level and channel stands for all.
// - A plane level whose binary image equals the level before it (no pixel value in between),
//   and a channel equal to an earlier one, repeat a search already made: skipped.
// - A contour whose points' bounding box has no more area than the minimum cannot give a
//   polygon (its vertices are contour points) that exceeds it: not approximated.
// - The remaining passes run on two threads; the answer is taken from the earliest pass in the
//   fixed order that found one, and later passes stop once an earlier one has.
std::vector<cv::Point> FindDocumentQuad(const cv::Mat& image);

}  // namespace files
