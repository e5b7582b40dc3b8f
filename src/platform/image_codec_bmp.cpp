// BMP, read and written here (no library in use covers it). Reads the OS/2 core header (12
// bytes) and the Windows info headers (40 bytes and the later 52, 56, 64, 108 and 124), with
// 1, 4 and 8 bits through a palette (uncompressed, RLE8, RLE4), 16 and 32 bits (RGB or bit
// fields) and 24 bits. Every size and offset is checked against the file before it is used.
// Writes 8-bit grey with a grey palette, 24-bit colour and 32-bit colour with alpha.
#include <algorithm>
#include <bit>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "platform/image_codec_formats.h"

namespace platform::codec {
namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One bit-field channel: the value under `mask`, brought to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = 32 - shift - std::countl_zero(mask);  // the span from lowest to highest set bit
  }
  uint8_t Of(uint32_t pixel) const {
    if (mask == 0) return 0;
    const uint32_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
  }
};

struct Header {
  int64_t width = 0, height = 0;  // height positive; topDown tells the row order
  bool topDown = false;
  int bits = 0;
  uint32_t compression = kRgb;
  uint32_t dataOffset = 0;
  Channel red, green, blue, alpha;
  bool hasAlpha = false;           // 32 bits with an alpha field: four channels when read unchanged
  std::vector<cv::Vec3b> palette;  // blue, green, red
  bool greyPalette = true;
};

// Reads and checks the headers; false for anything damaged or not handled.
bool ParseHeader(const uint8_t* data, size_t size, Header& h) {
  if (size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') return false;
  h.dataOffset = Get32(data + 10);
  const uint32_t infoSize = Get32(data + 14);
  const uint8_t* info = data + kFileHeader;
  if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 &&
      infoSize != 108 && infoSize != 124) {
    return false;
  }
  if (size < kFileHeader + infoSize) return false;
  uint32_t paletteCount = 0;
  size_t paletteEntry = 4;
  size_t after = kFileHeader + infoSize;  // where masks or the palette follow
  if (infoSize == 12) {
    h.width = Get16(info + 4);
    h.height = Get16(info + 6);
    h.bits = Get16(info + 10);
    paletteEntry = 3;
  } else {
    h.width = static_cast<int32_t>(Get32(info + 4));
    const int32_t height = static_cast<int32_t>(Get32(info + 8));
    h.topDown = height < 0;
    h.height = h.topDown ? -static_cast<int64_t>(height) : height;
    h.bits = Get16(info + 14);
    h.compression = Get32(info + 16);
    paletteCount = Get32(info + 32);
  }
  if (!SidesAllowed(h.width, h.height)) return false;

  switch (h.compression) {
    case kRgb:
      if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 &&
          h.bits != 32) {
        return false;
      }
      break;
    case kRle8:
    case kRle4:
      // Run-length rows are stored bottom-up only.
      if (h.bits != (h.compression == kRle8 ? 8 : 4) || h.topDown) return false;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if ((h.bits != 16 && h.bits != 32) || infoSize == 64) return false;  // 3 is OS/2's Huffman
      break;
    default:
      return false;
  }

  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    // The masks sit in the info header from 52 bytes on (alpha from 56), else right after it.
    const uint8_t* masks = info + 40;
    size_t fields = infoSize >= 56 ? 4 : 3;
    if (infoSize == 40) {
      fields = h.compression == kAlphaBitFields ? 4 : 3;
      if (size < after + 4 * fields) return false;
      masks = data + after;
      after += 4 * fields;
    }
    h.red = Channel(Get32(masks));
    h.green = Channel(Get32(masks + 4));
    h.blue = Channel(Get32(masks + 8));
    if (fields == 4) h.alpha = Channel(Get32(masks + 12));
    h.hasAlpha = h.bits == 32 && h.alpha.mask != 0;
  } else if (h.bits == 16) {
    h.red = Channel(0x7C00);
    h.green = Channel(0x03E0);
    h.blue = Channel(0x001F);
  } else if (h.bits == 32) {
    h.red = Channel(0x00FF0000);
    h.green = Channel(0x0000FF00);
    h.blue = Channel(0x000000FF);
  }

  if (h.bits <= 8) {
    const uint32_t most = uint32_t{1} << h.bits;
    if (paletteCount == 0 || paletteCount > most) paletteCount = most;
    // The palette runs up to the pixels; a file may hold fewer entries than it says.
    const size_t end = std::min<size_t>(size, std::max<size_t>(h.dataOffset, after));
    const size_t room = end > after ? (end - after) / paletteEntry : 0;
    paletteCount = static_cast<uint32_t>(std::min<size_t>(paletteCount, room));
    if (paletteCount == 0) return false;
    h.palette.resize(paletteCount);
    for (uint32_t i = 0; i < paletteCount; ++i) {
      const uint8_t* e = data + after + i * paletteEntry;
      h.palette[i] = cv::Vec3b(e[0], e[1], e[2]);
      if (e[0] != e[1] || e[1] != e[2]) h.greyPalette = false;
    }
    after += size_t{paletteCount} * paletteEntry;
  }
  return h.dataOffset >= kFileHeader + infoSize && h.dataOffset < size;
}

// The stored row (0 first in the file) that holds picture row y.
int StoredRow(const Header& h, int y) { return h.topDown ? y : static_cast<int>(h.height) - 1 - y; }

// Whether the file holds enough pixel data for its sides, checked before anything is
// allocated. Uncompressed: every row, only the last row's padding may be missing. Run-length
// data: at most 4096 pixels for each byte (a run covers 255, an end of line a whole row).
bool DataLargeEnough(size_t size, const Header& h) {
  const int64_t available = static_cast<int64_t>(size - h.dataOffset);
  if (h.compression == kRle8 || h.compression == kRle4) {
    return h.width * h.height <= available * 4096;
  }
  const int64_t rowBytes = (h.width * h.bits + 31) / 32 * 4;
  const int64_t usedBytes = (h.width * h.bits + 7) / 8;
  return available >= rowBytes * (h.height - 1) + usedBytes;
}

// Palette indices (for up to 8 bits) of an uncompressed file.
void ReadIndices(const uint8_t* data, const Header& h, cv::Mat& indices) {
  const int64_t rowBytes = (h.width * h.bits + 31) / 32 * 4;
  const int perByte = 8 / h.bits;
  const int mask = (1 << h.bits) - 1;
  for (int y = 0; y < indices.rows; ++y) {
    const uint8_t* in = data + h.dataOffset + rowBytes * StoredRow(h, y);
    uint8_t* out = indices.ptr<uint8_t>(y);
    for (int x = 0; x < indices.cols; ++x) {
      const int shift = 8 - h.bits * (x % perByte + 1);
      out[x] = static_cast<uint8_t>(in[x / perByte] >> shift & mask);
    }
  }
}

// Palette indices of an RLE8 or RLE4 file. Pixels the runs skip (end of line, end of picture,
// delta) keep index 0. Data ending before the end-of-picture mark is refused.
bool ReadRunLengths(const uint8_t* data, size_t size, const Header& h, cv::Mat& indices) {
  indices.setTo(0);
  const bool four = h.compression == kRle4;
  const int64_t width = indices.cols, height = indices.rows;
  size_t at = h.dataOffset;
  int64_t x = 0, y = 0;  // y counts stored rows, bottom first
  auto put = [&](uint8_t index) {
    if (x < width && y < height) {
      indices.at<uint8_t>(static_cast<int>(height - 1 - y), static_cast<int>(x)) = index;
    }
    ++x;
  };
  while (true) {
    if (size - at < 2) return false;
    const uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {  // a run of `count` pixels
      for (int i = 0; i < count; ++i) {
        put(four ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      }
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return true;
    } else if (value == 2) {  // move right and up
      if (size - at < 2) return false;
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {  // `value` pixels stored as they are, padded to an even byte count
      const size_t bytes = four ? (value + 1) / 2 : value;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (size - at < padded) return false;
      for (int i = 0; i < value; ++i) {
        const uint8_t byte = data[at + (four ? i / 2 : i)];
        put(four ? static_cast<uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
      }
      at += padded;
    }
    if (y >= height) return true;  // past the top row: nothing more can show
  }
}

cv::Mat FromPalette(const Header& h, const cv::Mat& indices) {
  const cv::Vec3b black(0, 0, 0);
  auto colour = [&](uint8_t i) { return i < h.palette.size() ? h.palette[i] : black; };
  if (h.greyPalette) {
    cv::Mat grey(indices.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y) {
      const uint8_t* in = indices.ptr<uint8_t>(y);
      uint8_t* out = grey.ptr<uint8_t>(y);
      for (int x = 0; x < grey.cols; ++x) out[x] = colour(in[x])[0];
    }
    return grey;
  }
  cv::Mat bgr(indices.size(), CV_8UC3);
  for (int y = 0; y < bgr.rows; ++y) {
    const uint8_t* in = indices.ptr<uint8_t>(y);
    cv::Vec3b* out = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < bgr.cols; ++x) out[x] = colour(in[x]);
  }
  return bgr;
}

// 16, 24 and 32 bits a pixel, uncompressed or through bit fields.
cv::Mat ReadDirect(const uint8_t* data, const Header& h) {
  const int64_t rowBytes = (h.width * h.bits + 31) / 32 * 4;
  const int channels = h.hasAlpha ? 4 : 3;
  cv::Mat picture(static_cast<int>(h.height), static_cast<int>(h.width), CV_8UC(channels));
  const int step = h.bits / 8;
  for (int y = 0; y < picture.rows; ++y) {
    const uint8_t* in = data + h.dataOffset + rowBytes * StoredRow(h, y);
    uint8_t* out = picture.ptr<uint8_t>(y);
    for (int x = 0; x < picture.cols; ++x, in += step, out += channels) {
      if (h.bits == 24) {
        std::memcpy(out, in, 3);
        continue;
      }
      const uint32_t pixel = h.bits == 16 ? Get16(in) : Get32(in);
      out[0] = h.blue.Of(pixel);
      out[1] = h.green.Of(pixel);
      out[2] = h.red.Of(pixel);
      if (channels == 4) out[3] = h.alpha.Of(pixel);
    }
  }
  return picture;
}

}  // namespace

cv::Mat DecodeBmp(const uint8_t* data, size_t size, ImageReadMode mode) {
  Header h;
  if (!ParseHeader(data, size, h) || !DataLargeEnough(size, h)) return {};
  if (h.bits > 8) return ToMode(ReadDirect(data, h), mode);
  cv::Mat indices(static_cast<int>(h.height), static_cast<int>(h.width), CV_8UC1);
  if (h.compression == kRgb) {
    ReadIndices(data, h, indices);
  } else if (!ReadRunLengths(data, size, h, indices)) {
    return {};
  }
  return ToMode(FromPalette(h, indices), mode);
}

bool EncodeBmp(const cv::Mat& image, std::vector<uint8_t>& bytes) {
  const int channels = image.channels();
  if (image.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) return false;
  const uint64_t rowBytes = (uint64_t(image.cols) * channels + 3) / 4 * 4;
  const uint32_t paletteBytes = channels == 1 ? 256 * 4 : 0;
  const uint32_t offset = kFileHeader + 40 + paletteBytes;
  const uint64_t total = offset + rowBytes * uint64_t(image.rows);
  if (total > 0xFFFFFFFFu) return false;
  bytes.clear();
  bytes.reserve(total);
  bytes.push_back('B');
  bytes.push_back('M');
  Put32(bytes, static_cast<uint32_t>(total));
  Put32(bytes, 0);
  Put32(bytes, offset);
  Put32(bytes, 40);
  Put32(bytes, static_cast<uint32_t>(image.cols));
  Put32(bytes, static_cast<uint32_t>(image.rows));  // bottom-up
  Put16(bytes, 1);
  Put16(bytes, static_cast<uint16_t>(channels * 8));
  Put32(bytes, kRgb);
  Put32(bytes, 0);  // image size: may be 0 when uncompressed
  Put32(bytes, 0);  // resolution unknown
  Put32(bytes, 0);
  Put32(bytes, 0);  // every palette entry is used
  Put32(bytes, 0);
  for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    bytes.insert(bytes.end(), {v, v, v, 0});
  }
  const size_t used = size_t(image.cols) * channels;
  for (int y = image.rows - 1; y >= 0; --y) {
    const uint8_t* row = image.ptr<uint8_t>(y);
    bytes.insert(bytes.end(), row, row + used);
    bytes.insert(bytes.end(), rowBytes - used, 0);
  }
  return true;
}

}  // namespace platform::codec
