// The BMP decoder: the header kinds and pixel layouts it reads (checked against OpenCV's
// reader where that reads them too), and damaged files, made by hand and by mutation, refused
// or decoded without reading outside the file (the test runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <array>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <vector>

#include "platform/image_codec.h"

namespace {

using platform::DecodeImage;
using platform::ImageReadMode;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

struct Bmp {
  uint32_t infoSize = 40;
  int32_t width = 0, height = 0;  // negative height: rows top-down
  uint16_t bits = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;    // after a 40-byte header, or inside a larger one
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  Bytes pixels;                   // as stored

  Bytes Encode() const {
    Bytes info;
    if (infoSize == 12) {
      Put32(info, 12);
      Put16(info, uint16_t(width));
      Put16(info, uint16_t(height));
      Put16(info, 1);
      Put16(info, bits);
    } else {
      Put32(info, infoSize);
      Put32(info, uint32_t(width));
      Put32(info, uint32_t(height));
      Put16(info, 1);
      Put16(info, bits);
      Put32(info, compression);
      Put32(info, uint32_t(pixels.size()));
      Put32(info, 2835);
      Put32(info, 2835);
      Put32(info, uint32_t(palette.size()));
      Put32(info, 0);
      if (infoSize > 40) {
        for (uint32_t m : masks) Put32(info, m);
      }
      info.resize(infoSize, 0);
    }
    if (infoSize == 40) {
      for (uint32_t m : masks) Put32(info, m);
    }
    for (uint32_t colour : palette) {
      Put16(info, colour & 0xFFFF);
      info.push_back(uint8_t(colour >> 16));
      if (infoSize != 12) info.push_back(0);
    }
    Bytes file{'B', 'M'};
    Put32(file, uint32_t(14 + info.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, uint32_t(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
  }
};

// Rows of `bytesPerRow` given bytes, each padded to four.
Bytes Rows(const std::vector<Bytes>& rows) {
  Bytes out;
  for (const Bytes& row : rows) {
    out.insert(out.end(), row.begin(), row.end());
    out.resize(out.size() + (4 - row.size() % 4) % 4, 0);
  }
  return out;
}

cv::Mat Decode(const Bytes& file, ImageReadMode mode = ImageReadMode::kUnchanged) {
  return DecodeImage(file.data(), file.size(), mode);
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The kinds OpenCV's reader also reads: same type and pixels in every mode.
TEST(BmpDecoder, LayoutsReadAsOpenCvReadsThem) {
  const std::vector<uint32_t> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                         0xFFFFFF, 0x808000, 0x123456, 0xFEDCBA};
  struct Case {
    const char* name;
    Bmp bmp;
  };
  std::vector<Case> cases;
  cases.push_back({"1-bit",
                   {40,
                    11,
                    3,
                    1,
                    0,
                    {},
                    {0x102030, 0xF0E0D0},
                    Rows({{0b10110010, 0b01100000}, {0xFF, 0x00}, {0x0F, 0xE0}})}});
  cases.push_back(
      {"1-bit grey",
       {40, 9, 2, 1, 0, {}, {0x000000, 0xFFFFFF}, Rows({{0b10101010, 0x80}, {0b01010101, 0x00}})}});
  cases.push_back(
      {"4-bit", {40, 5, 2, 4, 0, {}, colours, Rows({{0x01, 0x23, 0x40}, {0x56, 0x77, 0x10}})}});
  cases.push_back(
      {"8-bit", {40, 3, 3, 8, 0, {}, colours, Rows({{0, 1, 2}, {3, 4, 5}, {6, 7, 7}})}});
  cases.push_back({"8-bit top-down", {40, 3, -2, 8, 0, {}, colours, Rows({{0, 1, 2}, {3, 4, 5}})}});
  cases.push_back(
      {"16-bit 555",
       {40,
        3,
        2,
        16,
        0,
        {},
        {},
        Rows({{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}, {0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42}})}});
  cases.push_back(
      {"16-bit 565",
       {40, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, Rows({{0x00, 0xF8, 0xE0, 0x07}})}});
  cases.push_back({"24-bit",
                   {40,
                    3,
                    2,
                    24,
                    0,
                    {},
                    {},
                    Rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}})}});
  cases.push_back({"24-bit top-down",
                   {40, 2, -2, 24, 0, {}, {}, Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})}});
  cases.push_back(
      {"32-bit",
       {40, 2, 2, 32, 0, {}, {}, Rows({{1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0, 10, 11, 12, 0}})}});
  // RLE8: a run of 3, an absolute run of 3 (padded), end of line, a run, end of picture.
  cases.push_back(
      {"RLE8", {40, 6, 2, 8, 1, {}, colours, {3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 6, 2, 0, 1}}});
  // RLE4: alternating nibbles in runs and absolute runs.
  cases.push_back(
      {"RLE4", {40, 8, 2, 4, 2, {}, colours, {4, 0x12, 0, 4, 0x34, 0x56, 0, 0, 8, 0x70, 0, 1}}});
  for (const Case& c : cases) {
    const Bytes file = c.bmp.Encode();
    const cv::Mat raw(1, int(file.size()), CV_8UC1, const_cast<uint8_t*>(file.data()));
    for (ImageReadMode mode :
         {ImageReadMode::kGrey, ImageReadMode::kColour, ImageReadMode::kUnchanged}) {
      const int flag = mode == ImageReadMode::kGrey     ? cv::IMREAD_GRAYSCALE
                       : mode == ImageReadMode::kColour ? cv::IMREAD_COLOR
                                                        : cv::IMREAD_UNCHANGED;
      const cv::Mat ours = Decode(file, mode);
      const cv::Mat theirs = cv::imdecode(raw, flag);
      ASSERT_FALSE(ours.empty()) << c.name;
      EXPECT_TRUE(Same(ours, theirs)) << c.name << " mode " << int(mode) << "\nours\n"
                                      << ours << "\ntheirs\n"
                                      << theirs;
    }
  }
}

// The OS/2 core header (12 bytes, 16-bit sides, three-byte palette entries), which OpenCV's
// reader misreads.
TEST(BmpDecoder, CoreHeaderFiles) {
  const Bmp colour{12, 2, 2, 24, 0, {}, {}, Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})};
  const cv::Mat picture = Decode(colour.Encode());
  ASSERT_EQ(picture.type(), CV_8UC3);
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 1), cv::Vec3b(10, 11, 12));  // rows stored bottom-up
  EXPECT_EQ(picture.at<cv::Vec3b>(1, 0), cv::Vec3b(1, 2, 3));
  const Bmp palette{12, 3, 1, 8, 0, {}, {0x102030, 0x405060, 0x708090}, Rows({{2, 0, 1}})};
  const cv::Mat indexed = Decode(palette.Encode());
  ASSERT_EQ(indexed.type(), CV_8UC3);
  EXPECT_EQ(indexed.at<cv::Vec3b>(0, 0), cv::Vec3b(0x90, 0x80, 0x70));
  EXPECT_EQ(indexed.at<cv::Vec3b>(0, 2), cv::Vec3b(0x60, 0x50, 0x40));
}

TEST(BmpDecoder, BitFieldsWithAlphaKeepItWhenUnchanged) {
  Bmp bmp{124, 2,
          1,   32,
          3,   {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
          {},  Rows({{10, 20, 30, 40, 50, 60, 70, 80}})};
  const cv::Mat unchanged = Decode(bmp.Encode());
  ASSERT_EQ(unchanged.type(), CV_8UC4);
  EXPECT_EQ(unchanged.at<cv::Vec4b>(0, 1), cv::Vec4b(50, 60, 70, 80));
  const cv::Mat colour = Decode(bmp.Encode(), ImageReadMode::kColour);
  ASSERT_EQ(colour.type(), CV_8UC3);
  EXPECT_EQ(colour.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
  // Masks of other widths and places: 10-bit red high, 2-bit blue low.
  Bmp odd{
      40, 1, 1, 32, 3, {0xFFC00000, 0x003FC000, 0x00000003}, {}, Rows({{0x03, 0xC0, 0xFF, 0xFF}})};
  EXPECT_EQ(Decode(odd.Encode()).at<cv::Vec3b>(0, 0), cv::Vec3b(192, 255, 255));
}

// Headers that lie about sizes, offsets and kinds: each refused, never read past the bytes.
TEST(BmpDecoder, DamagedHeadersAreRefused) {
  const Bmp good{40, 4, 3, 24, 0, {}, {}, Rows({Bytes(12, 7), Bytes(12, 8), Bytes(12, 9)})};
  ASSERT_FALSE(Decode(good.Encode()).empty());
  struct Case {
    const char* name;
    size_t at;  // a 32-bit field's place, or a 16-bit one's with `narrow`
    uint32_t value;
    bool narrow = false;
  };
  const Case cases[] = {
      {"data offset past the end", 10, 0xFFFFFF00},
      {"data offset inside the headers", 10, 20},
      {"data offset zero", 10, 0},
      {"info header of no known size", 14, 41},
      {"info header larger than the file", 14, 124},
      {"info header size huge", 14, 0xFFFFFFF0},
      {"zero width", 18, 0},
      {"negative width", 18, 0xFFFFFFFC},
      {"huge width", 18, 0x7FFFFFFF},
      {"zero height", 22, 0},
      {"most negative height", 22, 0x80000000},
      {"huge height", 22, 0x7FFFFFFF},
      {"width over the limit", 18, 1 << 21},
      {"rows beyond the data", 22, 4},
      {"no bits", 28, 0, true},
      {"2 bits", 28, 2, true},
      {"unknown compression", 30, 9},
      {"RLE8 on 24 bits", 30, 1},
      {"JPEG inside", 30, 4},
  };
  for (const Case& c : cases) {
    Bytes file = good.Encode();
    if (c.narrow) {
      file[c.at] = uint8_t(c.value);
      file[c.at + 1] = uint8_t(c.value >> 8);
    } else {
      Set32(file, c.at, c.value);
    }
    EXPECT_TRUE(Decode(file).empty()) << c.name;
  }
  // A palette picture whose palette count runs past the file, and RLE without its end mark.
  Bmp palette{40, 2, 1, 8, 0, {}, {0x111111, 0x222222}, Rows({{0, 1}})};
  Bytes file = palette.Encode();
  Set32(file, 46, 0xFFFFFFFF);         // colours used
  EXPECT_FALSE(Decode(file).empty());  // read as far as the palette goes: two entries
  Bmp rle{40, 4, 2, 8, 1, {}, {0x111111, 0x222222}, {4, 1, 0, 0, 4, 0}};
  EXPECT_TRUE(Decode(rle.Encode()).empty());
  rle.pixels = {0, 5, 1, 1, 1, 0, 1};  // an absolute run longer than the data
  EXPECT_TRUE(Decode(rle.Encode()).empty());
  rle.pixels = {0, 2, 3};  // a delta cut off
  EXPECT_TRUE(Decode(rle.Encode()).empty());
  rle.height = -2;  // RLE top-down does not exist
  rle.pixels = {0, 1};
  EXPECT_TRUE(Decode(rle.Encode()).empty());
  // A tiny RLE file declaring a vast picture: refused before the picture is allocated.
  Bmp vast{40, 30000, 30000, 8, 1, {}, {0x111111}, {0, 1}};
  EXPECT_TRUE(Decode(vast.Encode()).empty());
}

// Many files made from good ones by changing bytes (mostly in the headers) and cutting them:
// each is refused or decoded into a picture within the limits, never a crash or a read past
// the buffer (AddressSanitizer watches; the buffer is copied to its exact size).
TEST(BmpDecoder, MutatedFilesNeverReadOutside) {
  const std::vector<uint32_t> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  const std::vector<Bytes> seeds = {
      Bmp{40, 7, 5, 24, 0, {}, {}, Bytes(5 * 24, 9)}.Encode(),
      Bmp{40, 9, -4, 8, 0, {}, colours, Bytes(4 * 12, 2)}.Encode(),
      Bmp{40, 13, 3, 1, 0, {}, {0, 0xFFFFFF}, Bytes(3 * 4, 0x5A)}.Encode(),
      Bmp{40, 6, 4, 4, 0, {}, colours, Bytes(4 * 4, 0x31)}.Encode(),
      Bmp{40, 6, 2, 8, 1, {}, colours, {3, 1, 0, 3, 1, 2, 3, 0, 0, 0, 6, 2, 0, 1}}.Encode(),
      Bmp{40, 8, 2, 4, 2, {}, colours, {4, 0x12, 0, 4, 0x34, 0x56, 0, 0, 8, 0x70, 0, 1}}.Encode(),
      Bmp{40, 3, 3, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, Bytes(3 * 8, 0xA5)}.Encode(),
      Bmp{124, 3, 2, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, Bytes(2 * 12, 0x77)}.Encode(),
      Bmp{12, 5, 2, 8, 0, {}, colours, Bytes(2 * 8, 1)}.Encode(),
  };
  std::mt19937 random(20240611);
  int decoded = 0, refused = 0;
  for (int round = 0; round < 6000; ++round) {
    Bytes file = seeds[round % seeds.size()];
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; ++i) {
      // Three in four changes fall in the first 70 bytes (the headers and the palette).
      const size_t span = random() % 4 != 0 ? std::min<size_t>(file.size(), 70) : file.size();
      const size_t at = random() % span;
      switch (random() % 4) {
        case 0:
          file[at] = uint8_t(random());
          break;
        case 1:
          file[at] ^= uint8_t(1u << (random() % 8));
          break;
        case 2:
          file[at] = random() % 2 ? 0xFF : 0x00;
          break;
        default:
          file[at] = uint8_t(file[at] + 1);
          break;
      }
    }
    if (random() % 3 == 0) file.resize(random() % (file.size() + 1));
    const Bytes exact(file.begin(), file.end());  // no spare capacity behind the bytes
    for (ImageReadMode mode :
         {ImageReadMode::kGrey, ImageReadMode::kColour, ImageReadMode::kUnchanged}) {
      const cv::Mat picture = DecodeImage(exact.data(), exact.size(), mode);
      if (picture.empty()) {
        ++refused;
        continue;
      }
      ++decoded;
      EXPECT_LE(int64_t(picture.cols) * picture.rows, platform::kMaxImageFilePixels);
      EXPECT_EQ(picture.depth(), CV_8U);
    }
  }
  // Both outcomes occur: the mutations neither break every file nor leave every one whole.
  EXPECT_GT(decoded, 1000);
  EXPECT_GT(refused, 1000);
}

}  // namespace
