#pragma once
// Reading and writing the picture files the program opens and saves: JPEG (libjpeg-turbo), PNG
// (libpng), TIFF (libtiff) and BMP (image_codec_bmp.cpp). Pixels come and go as cv::Mat in
// blue-green-red order, 8 bits a sample (16 only where a mode or format keeps them).
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

namespace platform {

enum class ImageReadMode {
  kGrey,       // one channel, 8 bits
  kColour,     // three channels (blue, green, red), 8 bits; an alpha channel is dropped
  kUnchanged,  // the file's own channels (alpha kept) and depth (a 16-bit PNG or TIFF stays so)
};

// The largest picture a file may declare: each side at most 2^20 pixels, at most 2^30 pixels in
// all. Larger ones are refused from the header, before anything is allocated.
inline constexpr int64_t kMaxImageFileSide = int64_t{1} << 20;
inline constexpr int64_t kMaxImageFilePixels = int64_t{1} << 30;

// Decodes the regular file at `path`, its format told by its first bytes (not by its name).
// A JPEG's EXIF orientation is applied in the grey and colour modes, not when unchanged.
// Empty when the file is missing, unreadable, not a regular file, of another format, damaged
// or cut short, or declares a picture larger than the limits above.
cv::Mat ReadImageFile(const std::string& path, ImageReadMode mode);

// The same for a file already in memory.
cv::Mat DecodeImage(const uint8_t* data, size_t size, ImageReadMode mode);

// Encodes `image` (8-bit, or 16-bit for PNG and TIFF; 1, 3 or 4 channels, blue-green-red) in
// the format its extension names (after the last "." of the file name, any case: .jpg .jpeg
// .jpe, .png, .bmp .dib, .tif .tiff): JPEG of quality 95 (4:2:0, baseline; four channels lose
// the alpha), PNG, BMP (8-bit grey with a grey palette, 24 or 32 bits), TIFF with LZW. False
// for an unknown extension, a picture the format cannot hold, or a failed write; a failed
// write removes what it had written.
bool WriteImageFile(const std::string& path, const cv::Mat& image);

}  // namespace platform
