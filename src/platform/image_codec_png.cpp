// PNG through libpng, read from and written to memory. The transformations follow the modes:
// 16-bit samples kept only when unchanged, alpha kept only when unchanged, palettes and small
// grey depths expanded, colour to grey by libpng (0.299 R + 0.587 G + the rest B).
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <opencv2/core.hpp>
#include <vector>

#include "platform/image_codec_formats.h"

namespace platform::codec {
namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->size - reader->offset < length) png_error(png, "cut short");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

void WriteToVector(png_structp png, png_bytep in, size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    bytes->insert(bytes->end(), in, in + length);
  } catch (const std::exception&) {
    png_error(png, "out of memory");
  }
}

void NoFlush(png_structp) {}

// libpng reports through these: an error jumps back to the caller's setjmp (png_jmpbuf), a
// warning is dropped.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void DropWarning(png_structp, png_const_charp) {}

bool LittleEndianHost() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// The channels imread gives a file read unchanged: alpha (or a transparency chunk on colour)
// makes four, other colour three, grey one (a grey transparency chunk is dropped).
int NaturalChannels(int colourType, bool hasTransparency) {
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
      return hasTransparency ? 4 : 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// libpng's part of the decoder; only plain C objects here between setjmp and a jump, the
// picture and the row pointers are the caller's.
bool RunDecoder(MemoryReader& reader, ImageReadMode mode, cv::Mat& picture,
                std::vector<png_bytep>& rows) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, DropWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxImageFileSide),
                      static_cast<png_uint_32>(kMaxImageFileSide));
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  if (!SidesAllowed(width, height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  int channels = NaturalChannels(colourType, hasTransparency);
  if (mode == ImageReadMode::kGrey) channels = 1;
  if (mode == ImageReadMode::kColour) channels = 3;
  const bool deep = bitDepth == 16 && mode == ImageReadMode::kUnchanged;
  const bool colour = channels > 1;
  const bool colourFile = (colourType & PNG_COLOR_MASK_COLOR) != 0;

  if (bitDepth == 16 && !deep) {
    png_set_strip_16(png);
  } else if (deep && LittleEndianHost()) {
    png_set_swap(png);
  }
  if (channels < 4) {
    png_set_strip_alpha(png);
  } else {
    png_set_tRNS_to_alpha(png);
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (!colourFile && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colourFile && colour) {
    png_set_bgr(png);
  } else if (colourFile) {
    png_set_rgb_to_gray(png, 1, 0.299, 0.587);
  } else if (colour) {
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int type = CV_MAKETYPE(deep ? CV_16U : CV_8U, channels);
  const size_t rowBytes = size_t{width} * static_cast<size_t>(channels) * (deep ? 2 : 1);
  if (png_get_rowbytes(png, info) != rowBytes) {  // a combination the steps above do not cover
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  try {
    picture.create(static_cast<int>(height), static_cast<int>(width), type);
    rows.resize(height);
  } catch (const std::exception&) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.ptr<uint8_t>(static_cast<int>(y));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool RunEncoder(const cv::Mat& image, std::vector<png_bytep>& rows, std::vector<uint8_t>& bytes) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, DropWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, WriteToVector, NoFlush);
  const int channels = image.channels();
  const int colourType = channels == 1   ? PNG_COLOR_TYPE_GRAY
                         : channels == 3 ? PNG_COLOR_TYPE_RGB
                                         : PNG_COLOR_TYPE_RGB_ALPHA;
  const bool deep = image.depth() == CV_16U;
  // Fast settings: the sub filter and the quickest zlib level with run-length matching.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.cols),
               static_cast<png_uint_32>(image.rows), deep ? 16 : 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (channels > 1) png_set_bgr(png);
  if (deep && LittleEndianHost()) png_set_swap(png);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

cv::Mat DecodePng(const uint8_t* data, size_t size, ImageReadMode mode) {
  MemoryReader reader{data, size, 0};
  cv::Mat picture;
  std::vector<png_bytep> rows;
  if (!RunDecoder(reader, mode, picture, rows)) return {};
  return picture;
}

bool EncodePng(const cv::Mat& image, std::vector<uint8_t>& bytes) {
  const int channels = image.channels();
  if (image.depth() != CV_8U && image.depth() != CV_16U) return false;
  if (channels != 1 && channels != 3 && channels != 4) return false;
  std::vector<png_bytep> rows(static_cast<size_t>(image.rows));
  for (int y = 0; y < image.rows; ++y) rows[y] = const_cast<uint8_t*>(image.ptr<uint8_t>(y));
  return RunEncoder(image, rows, bytes);
}

}  // namespace platform::codec
