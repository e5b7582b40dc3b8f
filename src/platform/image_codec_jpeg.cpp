// JPEG through libjpeg-turbo: decoded straight into blue-green-red or grey rows, EXIF
// orientation read from the APP1 segment, encoded with quality 95 and libjpeg's defaults.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <opencv2/core.hpp>
#include <vector>

#include "platform/image_codec_formats.h"
#include "platform/jpeg_errors.h"
// After jpeglib.h (through jpeg_errors.h): the message codes.
#include <jerror.h>

namespace platform::codec {
namespace {

constexpr int kQuality = 95;
constexpr int kExifMarker = JPEG_APP0 + 1;

// The decoder's errors (jumping back) plus whether the data ended before the picture did:
// libjpeg then only warns and pads the rest with grey, which would pass a cut file as whole.
struct ReadErrors {
  JumpingJpegErrors jumping;  // first, so libjpeg's error manager pointer is ours as well
  bool cutShort;

  jpeg_error_mgr* Install() {
    cutShort = false;
    jpeg_error_mgr* manager = jumping.Install();
    manager->emit_message = NoteWarning;
    return manager;
  }

 private:
  static void NoteWarning(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
      reinterpret_cast<ReadErrors*>(info->err)->cutShort = true;
    }
  }
};

uint16_t Read16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                   : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t Read32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                   : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// The orientation (1 to 8) in an APP1 segment's EXIF data: "Exif\0\0", a TIFF header, and the
// first directory's Orientation entry (tag 0x0112, SHORT). 0 when there is none or the data
// is damaged; every offset is checked against the segment.
int ExifOrientation(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 0;
  const uint8_t* tiff = data + 6;
  const size_t length = size - 6;
  bool bigEndian;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else {
    return 0;
  }
  if (Read16(tiff + 2, bigEndian) != 42) return 0;
  const uint32_t directory = Read32(tiff + 4, bigEndian);
  if (directory > length || length - directory < 2) return 0;
  const uint16_t entries = Read16(tiff + directory, bigEndian);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = size_t{directory} + 2 + size_t{i} * 12;
    if (entry + 12 > length) return 0;
    if (Read16(tiff + entry, bigEndian) != 0x0112) continue;
    if (Read16(tiff + entry + 2, bigEndian) != 3) return 0;  // SHORT
    const int value = Read16(tiff + entry + 8, bigEndian);
    return value >= 1 && value <= 8 ? value : 0;
  }
  return 0;
}

// Turns a picture stored as the EXIF orientation says into the upright one.
cv::Mat ApplyOrientation(const cv::Mat& stored, int orientation) {
  cv::Mat upright;
  switch (orientation) {
    case 2:
      cv::flip(stored, upright, 1);
      break;
    case 3:
      cv::flip(stored, upright, -1);
      break;
    case 4:
      cv::flip(stored, upright, 0);
      break;
    case 5:
      cv::transpose(stored, upright);
      break;
    case 6:
      cv::transpose(stored, upright);
      cv::flip(upright, upright, 1);
      break;
    case 7:
      cv::transpose(stored, upright);
      cv::flip(upright, upright, -1);
      break;
    case 8:
      cv::transpose(stored, upright);
      cv::flip(upright, upright, 0);
      break;
    default:
      return stored;
  }
  return upright;
}

// Four-component (CMYK) samples to blue-green-red.
cv::Mat CmykToBgr(const cv::Mat& cmyk) {
  cv::Mat bgr(cmyk.size(), CV_8UC3);
  for (int y = 0; y < cmyk.rows; ++y) {
    const uint8_t* in = cmyk.ptr<uint8_t>(y);
    uint8_t* out = bgr.ptr<uint8_t>(y);
    for (int x = 0; x < cmyk.cols; ++x, in += 4, out += 3) {
      const int k = in[3];
      out[2] = static_cast<uint8_t>(k - ((255 - in[0]) * k >> 8));
      out[1] = static_cast<uint8_t>(k - ((255 - in[1]) * k >> 8));
      out[0] = static_cast<uint8_t>(k - ((255 - in[2]) * k >> 8));
    }
  }
  return bgr;
}

struct DecodedJpeg {
  cv::Mat samples;      // grey, blue-green-red, or CMYK (four channels)
  int orientation = 0;  // EXIF, 0 when none
};

// libjpeg's part. Only plain C objects live here between setjmp and a jump; the picture is the
// caller's. False on any error, on a cut stream and on sides beyond the limits.
bool RunDecoder(const uint8_t* data, size_t size, bool colour, bool unchanged,
                DecodedJpeg& decoded) {
  jpeg_decompress_struct info;
  ReadErrors errors;
  info.err = errors.Install();
  if (setjmp(errors.jumping.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&info, kExifMarker, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  if (!SidesAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker == kExifMarker && decoded.orientation == 0) {
      decoded.orientation = ExifOrientation(m->data, m->data_length);
    }
  }
  const bool inColour = unchanged ? info.num_components > 1 : colour;
  int channels;
  if (info.num_components == 4) {
    info.out_color_space = JCS_CMYK;
    channels = 4;
  } else if (inColour) {
    info.out_color_space = JCS_EXT_BGR;
    channels = 3;
  } else {
    info.out_color_space = JCS_GRAYSCALE;
    channels = 1;
  }
  jpeg_start_decompress(&info);
  if (static_cast<int>(info.output_components) != channels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  try {
    decoded.samples.create(static_cast<int>(info.output_height),
                           static_cast<int>(info.output_width), CV_8UC(channels));
  } catch (const std::exception&) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[4];
    int count = 0;
    for (; count < 4 && info.output_scanline + count < info.output_height; ++count) {
      rows[count] = decoded.samples.ptr<uint8_t>(static_cast<int>(info.output_scanline) + count);
    }
    if (jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)) == 0) break;
  }
  const bool whole = info.output_scanline == info.output_height && !errors.cutShort;
  if (whole) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return whole && !errors.cutShort;
}

// libjpeg's part of the encoder; `rows` are blue-green-red or grey, as `channels` says.
bool RunEncoder(const cv::Mat& image, unsigned char** buffer, unsigned long* length) {
  jpeg_compress_struct info;
  JumpingJpegErrors errors;
  info.err = errors.Install();
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, length);
  info.image_width = static_cast<JDIMENSION>(image.cols);
  info.image_height = static_cast<JDIMENSION>(image.rows);
  info.input_components = image.channels();
  info.in_color_space = image.channels() == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(image.ptr<uint8_t>(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

cv::Mat DecodeJpeg(const uint8_t* data, size_t size, ImageReadMode mode) {
  DecodedJpeg decoded;
  if (!RunDecoder(data, size, mode == ImageReadMode::kColour, mode == ImageReadMode::kUnchanged,
                  decoded)) {
    return {};
  }
  cv::Mat picture = decoded.samples;
  if (picture.channels() == 4) picture = ToMode(CmykToBgr(picture), mode);
  if (mode != ImageReadMode::kUnchanged) picture = ApplyOrientation(picture, decoded.orientation);
  return picture;
}

bool EncodeJpeg(const cv::Mat& image, std::vector<uint8_t>& bytes) {
  if (image.depth() != CV_8U || image.cols > 65500 || image.rows > 65500) return false;
  cv::Mat samples = image;
  if (image.channels() == 4) {
    samples = ToMode(image, ImageReadMode::kColour);
  } else if (image.channels() != 1 && image.channels() != 3) {
    return false;
  }
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  const bool ok = RunEncoder(samples, &buffer, &length);
  if (ok && buffer) bytes.assign(buffer, buffer + length);
  std::free(buffer);
  return ok && !bytes.empty();
}

}  // namespace platform::codec
