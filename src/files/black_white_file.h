#pragma once
#include <opencv2/core.hpp>
#include <string>

namespace files {

// Whether WriteBlackWhiteImageFile writes files named like `path`: ".png", ".tif", ".tiff"
// (any case).
bool IsBlackWhiteFileName(const std::string& path);

// Writes one black-and-white picture (grey, 0 and 255) at one bit per pixel: a PNG of 1-bit grey
// or a TIFF in CCITT Group 4, by the extension of `path`, with the resolution in dpi when both
// are above 0 (PNG pHYs, TIFF resolution tags). Written under a temporary name and renamed,
// so a failure leaves no half file. False for another extension or when writing fails.
bool WriteBlackWhiteImageFile(const cv::Mat& blackWhite, const std::string& path, int dpiX,
                              int dpiY);

}  // namespace files
