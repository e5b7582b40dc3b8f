#pragma once
// The formats behind image_codec.h: one decoder per format over bytes in memory, one encoder
// per format, and what they share. Only the image_codec*.cpp files include this.
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "platform/image_codec.h"

namespace platform::codec {

// Whether a picture of these sides may be decoded (the limits of image_codec.h).
bool SidesAllowed(int64_t width, int64_t height);

// A decoded picture in its natural channels (1 grey, 3 blue-green-red, 4 with alpha) brought
// to `mode`; colour to grey with the usual weights (0.299 R, 0.587 G, 0.114 B).
cv::Mat ToMode(const cv::Mat& natural, ImageReadMode mode);

cv::Mat DecodeJpeg(const uint8_t* data, size_t size, ImageReadMode mode);
cv::Mat DecodePng(const uint8_t* data, size_t size, ImageReadMode mode);
cv::Mat DecodeTiff(const uint8_t* data, size_t size, ImageReadMode mode);
cv::Mat DecodeBmp(const uint8_t* data, size_t size, ImageReadMode mode);

// Each false when the picture cannot be held by the format or the library failed.
bool EncodeJpeg(const cv::Mat& image, std::vector<uint8_t>& bytes);
bool EncodePng(const cv::Mat& image, std::vector<uint8_t>& bytes);
bool EncodeBmp(const cv::Mat& image, std::vector<uint8_t>& bytes);
bool EncodeTiff(const cv::Mat& image, std::vector<uint8_t>& bytes);

}  // namespace platform::codec
