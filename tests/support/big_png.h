#pragma once
// A PNG of a large picture in a small file: one-bit grey, every pixel white, compressed row by
// row with zlib, so a 32000 x 32000 picture takes about 130 KB on disk and never a full
// picture in memory. Decoded as colour it needs 3 GB.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

namespace png_detail {

inline void Put32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk: length, type, data, CRC over type and data.
inline std::string Chunk(const char* type, const std::string& data) {
  std::string chunk;
  Put32(chunk, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  chunk += body;
  Put32(chunk, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
  return chunk;
}

}  // namespace png_detail

// Writes the PNG; false when zlib or the file fails.
inline bool WriteWhitePng(const std::string& path, uint32_t width, uint32_t height) {
  using png_detail::Put32;
  std::string header;
  Put32(header, width);
  Put32(header, height);
  header +=
      std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace

  // Each row: filter byte 0, then the bits (1 = white in one-bit grey).
  std::vector<unsigned char> row(1 + (width + 7) / 8, 0xFF);
  row[0] = 0;
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return false;
  std::string compressed;
  std::vector<unsigned char> buffer(1 << 16);
  bool ok = true;
  for (uint32_t y = 0; y < height && ok; ++y) {
    stream.next_in = row.data();
    stream.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      result = deflate(&stream, flush);
      if (result == Z_STREAM_ERROR) ok = false;
      compressed.append(reinterpret_cast<const char*>(buffer.data()),
                        buffer.size() - stream.avail_out);
    } while (ok && (stream.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END)));
  }
  deflateEnd(&stream);
  if (!ok) return false;

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << "\x89PNG\r\n\x1A\n"
       << png_detail::Chunk("IHDR", header) << png_detail::Chunk("IDAT", compressed)
       << png_detail::Chunk("IEND", "");
  return static_cast<bool>(file);
}

}  // namespace test_support
