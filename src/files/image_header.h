#pragma once
#include <cstdint>
#include <string>

namespace files {

// The picture size a JPEG, PNG, BMP or TIFF file declares in its header, read without decoding
// the pixels: a small file can declare a picture that decodes into gigabytes, and the page
// holder refuses it anyway once it is decoded.

enum class ImageFormat { Unknown, Jpeg, Png, Bmp, Tiff };

struct ImageHeader {
  ImageFormat format = ImageFormat::Unknown;  // by the file's first bytes, as the decoder picks
  bool readable = false;                      // the header was read and gave both sides
  int64_t width = 0, height = 0;              // pixels (a BMP's bottom-up sign dropped)
};

// Reads the header of `path`: JPEG through libjpeg (up to the first scan), TIFF through libtiff
// (the first directory, the page the decoder reads), PNG from its IHDR chunk, BMP from its info
// header. Any other content gives format Unknown.
ImageHeader ReadImageHeader(const std::string& path);

// Sides of this many pixels or more are refused (the page holder keeps sides below it).
inline constexpr int64_t kMaxImageSide = 10000;

// Whether `path` may go to the decoder: false for a JPEG, PNG, BMP or TIFF whose header cannot
// be read or declares a side of kMaxImageSide or more (or none). Files of other formats are
// left to the decoder.
bool ImageSizeAllowed(const std::string& path);

}  // namespace files
