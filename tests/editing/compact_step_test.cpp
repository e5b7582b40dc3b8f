// Compact page forms: every kind of page comes back bit for bit, and the form chosen is the
// one that saves memory for it.
#include "editing/compact_step.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>

namespace {

// Size and type are compared first because cv::norm fails on images that differ in either. Two
// empty images of the same type count as equal without reaching the norm. reshape(1) lays the
// channels out as plain columns, so one maximum covers them all.
bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  return a.empty() || cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF) == 0;
}

// Gradients, a disc and mild noise: compresses the way a photograph does, not like flat colour.
cv::Mat PhotoPage(int width, int height, int type, int seed = 1) {
  // Rows are written through uint8_t, so the type must have 8-bit channels; the 16-bit case below
  // is converted from such a page instead. The cast wraps the gradient rather than clipping it: at
  // x = 1199, y = 899, channel 2 the value 1124 is stored as 100.
  cv::Mat page(height, width, type);
  const int cn = page.channels();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = page.ptr<uint8_t>(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < cn; ++c) row[x * cn + c] = static_cast<uint8_t>((x * (c + 1) + y) / 4);
    }
  }
  cv::circle(page, {width / 2, height / 2}, std::min(width, height) / 3, cv::Scalar::all(200), -1);
  cv::Mat noise(height, width, type);
  cv::theRNG().state = seed;
  cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(4));
  return page + noise;
}

// A black-and-white page in `type`: scattered black dots and bars on white.
cv::Mat BlackWhitePage(int width, int height, int type) {
  cv::Mat page(height, width, type, cv::Scalar::all(255));
  // Bars start at the left edge on every third row, and their ends shift with y % 7, so black runs
  // also stop in the middle of a group of eight pixels. At width 400, row 3 is black up to and
  // including column 203.
  for (int y = 0; y < height; y += 3) {
    cv::line(page, {0, y}, {width / 2 + y % 7, y}, cv::Scalar::all(0));
  }
  // The very last pixel is black, so the final bits of a row count as well: at width 1001 it is
  // the only pixel in the row's 126th byte.
  if (width > 2 && height > 2) page(cv::Rect(width - 1, height - 1, 1, 1)).setTo(0);
  return page;
}

cv::Mat Noise(int width, int height, int type) {
  cv::Mat page(height, width, type);
  cv::theRNG().state = 7;
  cv::randu(page, cv::Scalar::all(0), cv::Scalar::all(type == CV_32SC1 ? 1 << 30 : 256));
  return page;
}

struct Case {
  std::string name;
  cv::Mat page;
  editing::CompactStep::Form form;
};

std::vector<Case> Cases() {
  using Form = editing::CompactStep::Form;
  cv::Mat almost = BlackWhitePage(64, 20, CV_8UC3);
  // Row 5 carries no bar, as it is not a multiple of 3, so this pixel was pure white before. A
  // single channel value of 254 is enough to rule out one bit per pixel.
  almost.at<cv::Vec3b>(5, 5) = {255, 255, 254};  // one channel off: not black and white
  cv::Mat grey = BlackWhitePage(64, 20, CV_8UC3);
  grey.at<cv::Vec3b>(7, 9) = {128, 128, 128};
  // The case built from this page is a view of 101 x 77 pixels whose rows lie 999 bytes apart but
  // use only 303. Its Mat shares ownership of the big buffer, which therefore outlives this
  // function.
  cv::Mat big = PhotoPage(333, 211, CV_8UC3);
  return {
      {"black-white colour", BlackWhitePage(400, 300, CV_8UC3), Form::Bits},
      {"black-white grey", BlackWhitePage(400, 300, CV_8UC1), Form::Bits},
      {"black-white four channels", BlackWhitePage(400, 300, CV_8UC4), Form::Bits},
      {"black-white odd width", BlackWhitePage(1001, 13, CV_8UC3), Form::Bits},
      {"black-white width 7", BlackWhitePage(7, 9, CV_8UC3), Form::Bits},
      {"one white pixel", cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(255)), Form::Bits},
      {"one channel off", almost, Form::Bands},
      {"a grey pixel", grey, Form::Bands},
      {"photo colour", PhotoPage(400, 300, CV_8UC3), Form::Bands},
      {"photo grey", PhotoPage(401, 303, CV_8UC1), Form::Bands},
      {"photo four channels", PhotoPage(257, 129, CV_8UC4), Form::Bands},
      {"photo one column", PhotoPage(1, 500, CV_8UC3), Form::Bands},
      {"photo inside a larger image", big(cv::Rect(3, 5, 101, 77)), Form::Bands},
      {"16-bit photo",
       [] {
         cv::Mat wide;
         // A factor of 257 spreads 0..255 over the whole 16-bit range, 255 * 257 being 65535, and
         // makes both bytes of a sample equal.
         PhotoPage(120, 90, CV_8UC3).convertTo(wide, CV_16UC3, 257);
         return wide;
       }(),
       Form::Bands},
      {"noise", Noise(300, 200, CV_8UC3), Form::Stored},
      {"32-bit noise", Noise(50, 40, CV_32SC1), Form::Stored},
  };
}

TEST(CompactStepTest, EveryPageComesBackExactly) {
  for (const Case& c : Cases()) {
    // The deep copy is taken before compacting, so it can show both that the page comes back
    // exactly and that CompactImage did not alter its input.
    const cv::Mat original = c.page.clone();
    const editing::CompactStep step = editing::CompactImage(c.page);
    EXPECT_EQ(step.form, c.form) << c.name;
    const cv::Mat back = RestoreImage(step);
    EXPECT_TRUE(SameBytes(back, original)) << c.name;
    EXPECT_TRUE(back.isContinuous()) << c.name;
    EXPECT_TRUE(SameBytes(c.page, original)) << c.name << ": the recorded pixels changed";
    // No form may cost more than the raw pixels, not even for noise, which does not compress.
    EXPECT_LE(step.Bytes(), original.total() * original.elemSize()) << c.name;
  }
}

TEST(CompactStepTest, BlackAndWhiteTakesOneBitPerPixel) {
  const cv::Mat page = BlackWhitePage(1001, 300, CV_8UC3);
  // Each row is padded to whole bytes on its own. That makes 37800 bytes for the page, against
  // 900900 as colour; one unbroken run of bits would take 37538.
  EXPECT_EQ(editing::CompactImage(page).Bytes(), 126u * 300);  // 1001 bits round up to 126 bytes
}

TEST(CompactStepTest, PhotographShrinksToLessThanHalf) {
  const cv::Mat page = PhotoPage(1200, 900, CV_8UC3);
  const editing::CompactStep step = editing::CompactImage(page);
  // Doubling the compact size avoids rounding in a division: the raw page is 3240000 bytes, so the
  // step must stay below 1620000.
  EXPECT_LT(step.Bytes() * 2, page.total() * page.elemSize());
  EXPECT_GT(step.bands.size(), 1u) << "large pages are split so bands restore in parallel";
}

TEST(CompactStepTest, EmptyImageStaysEmpty) {
  EXPECT_TRUE(editing::RestoreImage(editing::CompactImage(cv::Mat())).empty());
}

TEST(CompactStepTest, DamagedDataIsRefusedNotReadPastItsEnd) {
  editing::CompactStep step = editing::CompactImage(PhotoPage(200, 100, CV_8UC3));
  ASSERT_EQ(step.form, editing::CompactStep::Form::Bands);
  step.bands[0].resize(step.bands[0].size() / 2);
  EXPECT_THROW(RestoreImage(step), std::runtime_error);
  editing::CompactStep bits = editing::CompactImage(BlackWhitePage(200, 100, CV_8UC3));
  // The bit form must notice even one missing byte: 200 pixels take 25 bytes a row, 2500 for the
  // page, and 2499 are left.
  bits.bands[0].pop_back();
  EXPECT_THROW(RestoreImage(bits), std::runtime_error);
}

TEST(CompactStepTest, FaultHookStandsForMemoryRunningOut) {
  editing::SetCompactFaultHook([](const char* where) {
    // Only the "restore" point throws, so the CompactImage call below succeeds with the hook
    // already installed.
    if (std::string(where) == "restore") throw std::bad_alloc();
  });
  const editing::CompactStep step = editing::CompactImage(PhotoPage(64, 64, CV_8UC3));
  EXPECT_THROW(RestoreImage(step), std::bad_alloc);
  // The hook outlives this test unless it is cleared, and later restores would then throw. The
  // checks above are EXPECT, not ASSERT, so a failed one still reaches this line. Restoring the
  // same step afterwards shows that the failed attempt left it usable.
  editing::SetCompactFaultHook(nullptr);
  EXPECT_FALSE(RestoreImage(step).empty());
}

}  // namespace
