// The fax writer's arithmetic: fax size, the luminance threshold (every colour), the packing of
// rows into bits and the DateTime text.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "sending/fax_tiff_writer.h"

namespace {

using sending::ComputeFaxSize;
using sending::FaxSize;
using sending::IsFaxWhite;
using sending::PackFaxRows;

// The threshold as written: luminance in double precision, truncated, white above 128.
bool Reference(int r, int g, int b) { return std::trunc(0.25 * r + 0.62 * g + 0.13 * b) > 128; }

// ComputeFaxSize divides the drawn size by the zoom, scales each side by its own factor and takes
// 50 lines off the height. It does not reject useless results: zero and negative sizes come back
// as they are.
TEST(FaxSizeTest, ScalesTheDrawnSheetToTheFaxSheet) {
  struct Case {
    int w, h;
    double z;
    int width, height;
  };
  // At zoom 0.5, 397 / 0.5 = 794 gives the first row's width, while 561 / 0.5 = 1122 gives 2250,
  // three lines fewer than 1123. Truncation comes after the 50 lines are taken off: for h = 24,
  // truncating 49.2 first would give 49 - 50 = -1 instead of 0.
  const Case cases[] = {
      {794, 1123, 1.0, 1686, 2253},  // the whole sheet at 100 %: 2303 - 50 lines
      {793, 1123, 1.0, 1683, 2253},  // as the view draws it fitted
      {397, 561, 0.5, 1686, 2250},  {100, 160, 1.0, 212, 278},
      {1, 25, 1.0, 2, 1},           {1, 24, 1.0, 2, 0},  // 49.2 - 50 = -0.8 truncates to 0
      {0, 0, 1.0, 0, -50},          {100, 100, -1.0, -212, -255},
  };
  for (const Case& c : cases) {
    const FaxSize size = ComputeFaxSize(c.w, c.h, c.z);
    EXPECT_EQ(size.width, c.width) << c.w << " x " << c.h << " at " << c.z;
    EXPECT_EQ(size.height, c.height) << c.w << " x " << c.h << " at " << c.z;
  }
}

TEST(FaxSizeTest, SameSizeAtEveryZoomStep) {
  // The view grows and shrinks the fitted rectangle by tenths; the zoom ratio is current width
  // over fitted width.
  const int fittedWidth = 790, fittedHeight = 1120;
  // Both sides are multiples of ten, so the integer steps below are exact, 79 and 112 per step,
  // and width and height keep the same ratio. At step 5, 1185 / 790 and 1680 / 1120 are both 1.5.
  // What is left to check is that rounding in the division never pushes a result across a whole
  // number before truncation.
  const FaxSize fitted = ComputeFaxSize(fittedWidth, fittedHeight, 1.0);
  for (int step = -5; step <= 5; ++step) {
    const int w = fittedWidth + step * fittedWidth / 10;
    const int h = fittedHeight + step * fittedHeight / 10;
    const FaxSize size = ComputeFaxSize(w, h, static_cast<double>(w) / fittedWidth);
    EXPECT_EQ(size.width, fitted.width) << "step " << step;
    EXPECT_EQ(size.height, fitted.height) << "step " << step;
  }
}

// Converting a double outside the range of int, or a NaN, is undefined in C++. The expected
// results are therefore fixed: too large gives INT_MAX, too small INT_MIN, and NaN 0.
TEST(FaxSizeTest, ZoomOutsideAnyRangeStaysDefined) {
  const FaxSize zero = ComputeFaxSize(793, 1123, 0.0);  // infinite
  EXPECT_EQ(zero.width, INT_MAX);
  EXPECT_EQ(zero.height, INT_MAX);
  // 793 / 1e-300 is still finite, about 7.9e302, so a check for infinity alone would not cover it.
  const FaxSize tiny = ComputeFaxSize(793, 1123, 1e-300);
  EXPECT_EQ(tiny.width, INT_MAX);
  const FaxSize nan = ComputeFaxSize(0, 0, 0.0);  // 0 / 0
  EXPECT_EQ(nan.width, 0);
  EXPECT_EQ(ComputeFaxSize(10, 10, std::numeric_limits<double>::quiet_NaN()).width, 0);
  EXPECT_EQ(ComputeFaxSize(-10, 10, 1e-300).width, INT_MIN);
}

TEST(FaxThresholdTest, LuminanceOf129IsWhiteAnd128Black) {
  struct Case {
    uint8_t r, g, b;
    bool white;
  };
  // Truncation puts the edge at 129.00, not just above 128: (0, 155, 253) gives 96.10 + 32.89 =
  // 128.99, which truncates to 128 and is black, while (0, 172, 172) gives 106.64 + 22.36 = 129.00
  // and is white.
  const Case cases[] = {
      {128, 128, 128, false}, {129, 129, 129, true}, {0, 162, 212, false},  // 128.00
      {0, 155, 253, false},   {0, 168, 191, false},                         // 128.99
      {0, 159, 234, true},    {0, 172, 172, true},                          // 129.00
      {0, 163, 215, true},                                                  // 129.01
      {0, 0, 0, false},       {255, 255, 255, true}, {255, 0, 0, false},
      {0, 255, 0, true},      {0, 0, 255, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFaxWhite(c.r, c.g, c.b), c.white) << +c.r << "," << +c.g << "," << +c.b;
    const uint8_t pixel[3] = {c.r, c.g, c.b};
    // A single pixel packs into one byte, in its highest bit. The unary plus in the message prints
    // the samples as numbers instead of characters.
    EXPECT_EQ(PackFaxRows(pixel, 1, 1), std::vector<uint8_t>{uint8_t(c.white ? 0x80 : 0)})
        << +c.r << "," << +c.g << "," << +c.b;
  }
}

// Every colour once: pixel i of the page is colour i. The packer must give the same bit as the
// double formula for each one, both on 4096-pixel rows (the vector path) and on 8-pixel rows
// (the plain path, which also packs the tail of every row).
TEST(FaxThresholdTest, PackingAgreesWithTheFormulaForEveryColour) {
  std::vector<uint8_t> rgb(size_t{3} << 24);
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    // Red is the high byte of the index: i = 0x00A2D4 becomes (0, 162, 212).
    rgb[3 * i] = static_cast<uint8_t>(i >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(i >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(i);
  }
  std::vector<bool> expected(1u << 24);
  int whites = 0, formulaMismatches = 0;
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    const int r = i >> 16, g = (i >> 8) & 0xFF, b = i & 0xFF;
    expected[i] = Reference(r, g, b);
    whites += expected[i];
    // The counter goes up only on a mismatch, and only the first five are printed, so a broken
    // formula cannot flood the log with millions of lines.
    if (IsFaxWhite(uint8_t(r), uint8_t(g), uint8_t(b)) != expected[i] && ++formulaMismatches <= 5) {
      ADD_FAILURE() << "IsFaxWhite differs for " << r << "," << g << "," << b;
    }
  }
  // Guards the reference itself: if it called every colour white or every colour black, agreeing
  // with it would prove little.
  EXPECT_GT(whites, 0);
  EXPECT_LT(whites, 1 << 24);
  for (const int width : {4096, 8}) {
    // Both widths divide 2^24 exactly, into 4096 and 2097152 rows, so no colour is dropped.
    const int height = (1 << 24) / width;
    const size_t rowBytes = width / 8 + 1;
    const std::vector<uint8_t> packed = PackFaxRows(rgb.data(), width, height);
    ASSERT_EQ(packed.size(), rowBytes * height);
    int mismatches = 0;
    for (uint32_t i = 0; i < (1u << 24); ++i) {
      const size_t row = i / width, x = i % width;
      // Undoes the packing: x = 10 reads byte 1 shifted right by 5, which is the 0x20 bit.
      const bool white = (packed[row * rowBytes + x / 8] >> (7 - x % 8)) & 1;
      if (white != expected[i] && ++mismatches <= 5) {
        ADD_FAILURE() << "width " << width << ": colour " << (i >> 16) << "," << ((i >> 8) & 0xFF)
                      << "," << (i & 0xFF) << " packed " << white;
      }
    }
    EXPECT_EQ(mismatches, 0) << "width " << width;
    for (int y = 0; y < height; ++y) {
      // Both widths are multiples of 8, so the mask is 0xFF and the whole extra byte must be zero.
      // ASSERT stops at the first bad row.
      ASSERT_EQ(packed[y * rowBytes + rowBytes - 1] & (0xFF >> (width % 8)), 0) << "row " << y;
    }
  }
}

TEST(FaxPackingTest, RowsHoldWidthOver8Plus1BytesWithUnusedBitsZero) {
  struct Case {
    int width;
    std::vector<uint8_t> whiteRow;  // the packed row of an all-white row
  };
  // 13 pixels need 13 / 8 + 1 = 2 bytes, with five bits set in the second: 0xF8. Widths 8 and 16
  // still get a trailing zero byte.
  const Case cases[] = {
      {1, {0x80}},
      {7, {0xFE}},
      {8, {0xFF, 0x00}},
      {13, {0xFF, 0xF8}},
      {16, {0xFF, 0xFF, 0x00}},
      {17, {0xFF, 0xFF, 0x80}},
  };
  for (const Case& c : cases) {
    // Several rows show that each row starts on a fresh byte instead of continuing in the previous
    // row's unused bits.
    const int height = 3;
    const std::vector<uint8_t> white(size_t(c.width) * height * 3, 255);
    std::vector<uint8_t> expected;
    for (int y = 0; y < height; ++y)
      expected.insert(expected.end(), c.whiteRow.begin(), c.whiteRow.end());
    EXPECT_EQ(PackFaxRows(white.data(), c.width, height), expected) << "width " << c.width;
    const std::vector<uint8_t> black(size_t(c.width) * height * 3, 0);
    EXPECT_EQ(PackFaxRows(black.data(), c.width, height), std::vector<uint8_t>(expected.size(), 0))
        << "width " << c.width;
  }
  // Width 0 must give no bytes at all, although width / 8 + 1 would come to one byte per row, and
  // the null pointer must not be read.
  EXPECT_TRUE(PackFaxRows(nullptr, 0, 5).empty());
}

TEST(FaxPackingTest, FirstPixelIsTheMostSignificantBitOfEachRow) {
  // Row 0: white at x 0, 9 and 10; row 1: white at x 7 and 8 only.
  const int width = 11, height = 2;
  std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
  for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {10, 0}, {7, 1}, {8, 1}}) {
    for (int c = 0; c < 3; ++c) rgb[(size_t(y) * width + x) * 3 + c] = 255;
  }
  // Two bytes per row: x = 0 gives 0x80, x = 9 and 10 give 0x40 | 0x20 = 0x60; in row 1, x = 7
  // gives 0x01 and x = 8 gives 0x80.
  EXPECT_EQ(PackFaxRows(rgb.data(), width, height), (std::vector<uint8_t>{0x80, 0x60, 0x01, 0x80}));
}

TEST(FaxDateTimeTest, PadsEveryFieldToItsColumns) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* text;
  };
  // Year 987 is padded with a space, not a zero, so the text keeps its 19 characters.
  const Case cases[] = {
      {2024, 1, 2, 3, 4, 5, "2024:01:02 03:04:05"},
      {1999, 12, 31, 23, 59, 59, "1999:12:31 23:59:59"},
      {987, 7, 9, 0, 0, 0, " 987:07:09 00:00:00"},
  };
  for (const Case& c : cases) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so year 987 is stored as -913.
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    EXPECT_EQ(sending::FormatFaxDateTime(local), c.text);
  }
}

}  // namespace
