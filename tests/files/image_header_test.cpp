// Picture sizes read from file headers, before any decoding: real files of the four formats,
// headers declaring sizes around the page limit, and headers that cannot be read.
#include "files/image_header.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QTemporaryDir>
#include <functional>
#include <opencv2/imgcodecs.hpp>

#include "support/file_bytes.h"

namespace {

std::string Big32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string Little32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
std::string Little16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// A PNG that ends after its IHDR chunk (whose CRC is not checked by a header read).
std::string PngHeader(uint32_t width, uint32_t height) {
  return "\x89PNG\r\n\x1A\n" + Big32(13) + "IHDR" + Big32(width) + Big32(height) +
         std::string("\x08\x02\0\0\0\0\0\0\0", 9);
}

// A BMP's file header and a 40-byte info header (height negative: rows top-down).
std::string BmpHeader(int32_t width, int32_t height) {
  return "BM" + std::string(12, '\0') + Little32(40) + Little32(static_cast<uint32_t>(width)) +
         Little32(static_cast<uint32_t>(height)) + std::string(28, '\0');
}

// The old 12-byte info header with 16-bit sides.
std::string BmpCoreHeader(uint16_t width, uint16_t height) {
  return "BM" + std::string(12, '\0') + Little32(12) + Little16(width) + Little16(height) +
         std::string(4, '\0');
}

std::string Encoded(const char* extension, int width, int height) {
  std::vector<uchar> bytes;
  cv::imencode(extension, cv::Mat(height, width, CV_8UC3, cv::Scalar(10, 200, 90)), bytes);
  return std::string(bytes.begin(), bytes.end());
}

// A real JPEG whose frame header is changed to declare other sides (its data no longer fits).
std::string JpegDeclaring(uint16_t width, uint16_t height) {
  std::string jpeg = Encoded(".jpg", 37, 23);
  for (size_t i = 2; i + 9 < jpeg.size();) {
    const unsigned char marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (marker == 0xC0) {  // baseline frame: FF C0, length, precision, height, width
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width);
      return jpeg;
    }
    i += 2 +
         ((static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]));
  }
  return "";
}

// A TIFF directory declaring width x height, one-bit G4, with a few bytes of strip data only.
void WriteTiffDeclaring(const std::string& path, uint32_t width, uint32_t height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  unsigned char data[8] = {};
  TIFFWriteRawStrip(tiff, 0, data, sizeof data);
  TIFFWriteDirectory(tiff);
  TIFFClose(tiff);
}

struct HeaderCase {
  const char* name;
  std::function<void(const std::string& path)> write;
  files::ImageFormat format;
  bool readable;
  int64_t width, height;
  bool allowed;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

auto Bytes(std::string bytes) {
  return [bytes](const std::string& path) { test_support::WriteBytes(path, bytes); };
}

class ImageHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ImageHeaderTest, SizeFromTheHeaderDecidesBeforeDecoding) {
  const HeaderCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("picture").toStdString();
  c.write(path);
  const files::ImageHeader header = files::ReadImageHeader(path);
  EXPECT_EQ(header.format, c.format);
  EXPECT_EQ(header.readable, c.readable);
  if (c.readable) {
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
  }
  EXPECT_EQ(files::ImageSizeAllowed(path), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageHeaderTest,
    ::testing::Values(
        // Real files as the encoder writes them.
        HeaderCase{"Jpeg", Bytes(Encoded(".jpg", 37, 23)), files::ImageFormat::Jpeg, true, 37, 23,
                   true},
        HeaderCase{"Png", Bytes(Encoded(".png", 37, 23)), files::ImageFormat::Png, true, 37, 23,
                   true},
        HeaderCase{"Bmp", Bytes(Encoded(".bmp", 37, 23)), files::ImageFormat::Bmp, true, 37, 23,
                   true},
        HeaderCase{"Tiff", Bytes(Encoded(".tif", 37, 23)), files::ImageFormat::Tiff, true, 37, 23,
                   true},
        // Around the limit: sides below 10000 only.
        HeaderCase{"PngJustBelow", Bytes(PngHeader(9999, 9999)), files::ImageFormat::Png, true,
                   9999, 9999, true},
        HeaderCase{"PngWide", Bytes(PngHeader(10000, 1)), files::ImageFormat::Png, true, 10000, 1,
                   false},
        HeaderCase{"PngTall", Bytes(PngHeader(1, 10000)), files::ImageFormat::Png, true, 1, 10000,
                   false},
        HeaderCase{"PngEmpty", Bytes(PngHeader(0, 5)), files::ImageFormat::Png, true, 0, 5, false},
        HeaderCase{"PngHuge", Bytes(PngHeader(32000, 32000)), files::ImageFormat::Png, true, 32000,
                   32000, false},
        HeaderCase{"JpegHuge", Bytes(JpegDeclaring(32000, 32000)), files::ImageFormat::Jpeg, true,
                   32000, 32000, false},
        HeaderCase{"BmpHugeTopDown", Bytes(BmpHeader(32000, -32000)), files::ImageFormat::Bmp, true,
                   32000, 32000, false},
        HeaderCase{"BmpTopDown", Bytes(BmpHeader(640, -480)), files::ImageFormat::Bmp, true, 640,
                   480, true},
        HeaderCase{"BmpCoreHuge", Bytes(BmpCoreHeader(40000, 2)), files::ImageFormat::Bmp, true,
                   40000, 2, false},
        HeaderCase{"TiffHuge", [](const std::string& p) { WriteTiffDeclaring(p, 32000, 32000); },
                   files::ImageFormat::Tiff, true, 32000, 32000, false},
        // A known format whose header cannot be read is refused: its size is unknown.
        HeaderCase{"PngWithoutIhdr",
                   Bytes("\x89PNG\r\n\x1A\n" + Big32(13) + "IDAT" + std::string(17, '\0')),
                   files::ImageFormat::Png, false, 0, 0, false},
        HeaderCase{"BmpCut", Bytes("BM\x10\0\0\0"), files::ImageFormat::Bmp, false, 0, 0, false},
        HeaderCase{"JpegCut", Bytes(Encoded(".jpg", 37, 23).substr(0, 30)),
                   files::ImageFormat::Jpeg, false, 0, 0, false},
        HeaderCase{"TiffCut", Bytes(Encoded(".tif", 37, 23).substr(0, 12)),
                   files::ImageFormat::Tiff, false, 0, 0, false},
        // Anything else is left to the decoder.
        HeaderCase{"Text", Bytes("just some words\n"), files::ImageFormat::Unknown, false, 0, 0,
                   true},
        HeaderCase{"Empty", Bytes(""), files::ImageFormat::Unknown, false, 0, 0, true}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(ImageHeader, MissingFileHasNoFormat) {
  EXPECT_EQ(files::ReadImageHeader("/nonexistent/varnel/picture.png").format,
            files::ImageFormat::Unknown);
}

}  // namespace
