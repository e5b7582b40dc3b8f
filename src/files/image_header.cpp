#include "files/image_header.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/jpeg_errors.h"
#include "platform/tiff_open.h"

namespace files {

namespace {

// The first bytes of each format, as the decoder recognises them.
ImageFormat FormatOf(const unsigned char* head, size_t size) {
  auto startsWith = [&](const char* magic, size_t length) {
    return size >= length && std::memcmp(head, magic, length) == 0;
  };
  if (startsWith("\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
  if (startsWith("\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
  if (startsWith("BM", 2)) return ImageFormat::Bmp;
  // Classic TIFF and BigTIFF, in either byte order.
  if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) ||
      startsWith("MM\0+", 4)) {
    return ImageFormat::Tiff;
  }
  return ImageFormat::Unknown;
}

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t LittleEndian32(const unsigned char* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

uint16_t LittleEndian16(const unsigned char* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }

// PNG: the signature, then the IHDR chunk (length 13), whose data begins with the width and the
// height, 32-bit big-endian. The format requires IHDR to come first.
void ReadPngHeader(const unsigned char* head, size_t size, ImageHeader& header) {
  if (size < 24 || BigEndian32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) return;
  header.width = BigEndian32(head + 16);
  header.height = BigEndian32(head + 20);
  header.readable = true;
}

// BMP: a 14-byte file header, then the info header, whose size comes first. The old 12-byte
// header holds 16-bit sides; the later ones (36 bytes and more) 32-bit signed sides, a negative
// height meaning rows stored top-down.
void ReadBmpHeader(const unsigned char* head, size_t size, ImageHeader& header) {
  if (size < 26) return;
  const uint32_t infoSize = LittleEndian32(head + 14);
  if (infoSize == 12) {
    header.width = LittleEndian16(head + 18);
    header.height = LittleEndian16(head + 20);
  } else if (infoSize >= 36) {
    header.width = static_cast<int32_t>(LittleEndian32(head + 18));
    header.height = static_cast<int32_t>(LittleEndian32(head + 22));
    if (header.height < 0) header.height = -header.height;
  } else {
    return;
  }
  header.readable = true;
}

// JPEG: libjpeg reads the markers up to the first scan (skipping thumbnails and other
// segments) and takes the sides from the frame header.
void ReadJpegHeader(std::FILE* file, ImageHeader& header) {
  jpeg_decompress_struct info;
  platform::JumpingJpegErrors errors;
  info.err = errors.Install();
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  header.width = info.image_width;
  header.height = info.image_height;
  header.readable = true;
  jpeg_destroy_decompress(&info);
}

// TIFF: libtiff reads the first directory on opening; its sides are those of the page the
// decoder reads.
void ReadTiffHeader(const std::string& path, ImageHeader& header) {
  const platform::TiffHandle tiff = platform::OpenTiffQuietly(path);
  if (!tiff) return;
  uint32_t width = 0, height = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) == 1 &&
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) == 1) {
    header.width = width;
    header.height = height;
    header.readable = true;
  }
}

}  // namespace

ImageHeader ReadImageHeader(const std::string& path) {
  ImageHeader header;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return header;
  unsigned char head[32] = {};
  const size_t size = std::fread(head, 1, sizeof head, file);
  header.format = FormatOf(head, size);
  switch (header.format) {
    case ImageFormat::Png:
      ReadPngHeader(head, size, header);
      break;
    case ImageFormat::Bmp:
      ReadBmpHeader(head, size, header);
      break;
    case ImageFormat::Jpeg:
      std::rewind(file);
      ReadJpegHeader(file, header);
      break;
    case ImageFormat::Tiff:
      ReadTiffHeader(path, header);
      break;
    case ImageFormat::Unknown:
      break;
  }
  std::fclose(file);
  return header;
}

bool ImageSizeAllowed(const std::string& path) {
  const ImageHeader header = ReadImageHeader(path);
  if (header.format == ImageFormat::Unknown) return true;
  return header.readable && header.width > 0 && header.height > 0 && header.width < kMaxImageSide &&
         header.height < kMaxImageSide;
}

}  // namespace files
