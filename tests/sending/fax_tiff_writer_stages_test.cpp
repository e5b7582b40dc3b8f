// The writer's file stages on their own: the G4 file and its read-back check, and the decoder
// and encoder threads when the temporary JPEG or the TIFF fails.
#include "sending/fax_tiff_writer_stages.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QTemporaryDir>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "sending/fax_tiff_writer.h"

namespace {

namespace fs = std::filesystem;
using sending::ReadFaxTiffBack;
using sending::WriteG4Tiff;

class FaxStagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Only builds the name; nothing is created, so a test can also use it for a file that must be
  // missing.
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  QTemporaryDir dir_;
};

// Packed rows of a diagonal pattern: pixel (x, y) white when (x + 2 y) % 7 < 3.
std::vector<uint8_t> Pattern(int width, int height, int shift = 0) {
  // A row takes width / 8 + 1 bytes, even when the width is a multiple of 8: 45 pixels take 6
  // bytes, and 16 pixels take 3, the last one empty.
  const size_t rowBytes = width / 8 + 1;
  std::vector<uint8_t> packed(rowBytes * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 lands in byte 1 as 0x80 >> 2 = 0x20.
      if ((x + 2 * y + shift) % 7 < 3) packed[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return packed;
}

TEST_F(FaxStagesTest, ReadBackAcceptsOnlyTheFaxItWasGiven) {
  const int width = 45, height = 30;
  std::vector<uint8_t> packed = Pattern(width, height);
  ASSERT_EQ(WriteG4Tiff(Path("fax.tif"), packed, width, height, std::tm{}), "");
  // Same width and height as the fax, so only the pixel format can get it refused.
  cv::imwrite(Path("grey.tif"), cv::Mat(height, width, CV_8UC1, cv::Scalar(255)));
  std::ofstream(Path("text.tif")) << "not a tiff";

  cv::Mat page;
  ASSERT_TRUE(ReadFaxTiffBack(Path("fax.tif"), packed, width, height, page));
  ASSERT_EQ(page.type(), CV_8UC3);
  ASSERT_EQ(page.size(), cv::Size(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // White bits come back as 255 in all three channels and black ones as 0: in row 0, x = 0 to
      // 2 are white and x = 3 to 6 black.
      const uchar v = (x + 2 * y) % 7 < 3 ? 255 : 0;
      ASSERT_EQ(page.at<cv::Vec3b>(y, x), cv::Vec3b(v, v, v)) << x << "," << y;
    }
  }

  struct Case {
    const char* name;
    const char* file;
    std::vector<uint8_t> packed;
    int width, height;
  };
  std::vector<uint8_t> lastPixel = packed;
  // Index 29 * 6 + 5 = 179 with mask 0x80 >> 4 = 0x08 is pixel (44, 29). Using width / 8 as the
  // last pixel's byte works only because 45 is not a multiple of 8; at 48 it would point at the
  // empty byte.
  lastPixel[(height - 1) * (width / 8 + 1) + width / 8] ^= 0x80 >> ((width - 1) % 8);
  std::vector<uint8_t> unusedBits = packed;
  // The flipped bit would be column 47, while row 0 ends at column 44.
  unusedBits[width / 8] ^= 0x01;  // beyond the row's last pixel: not part of the picture
  // For the size cases the rows are packed anew at the wrong size, so the buffer always matches
  // the width and height passed with it.
  const Case refused[] = {
      {"other bits", "fax.tif", Pattern(width, height, 1), width, height},
      {"last pixel differs", "fax.tif", lastPixel, width, height},
      {"other width", "fax.tif", Pattern(width - 1, height), width - 1, height},
      {"other height", "fax.tif", Pattern(width, height + 1), width, height + 1},
      {"8-bit grey", "grey.tif", packed, width, height},
      {"not a TIFF", "text.tif", packed, width, height},
      {"missing", "missing.tif", packed, width, height},
  };
  for (const Case& c : refused) {
    cv::Mat other;
    EXPECT_FALSE(ReadFaxTiffBack(Path(c.file), c.packed, c.width, c.height, other)) << c.name;
  }
  EXPECT_TRUE(ReadFaxTiffBack(Path("fax.tif"), unusedBits, width, height, page));
}

TEST_F(FaxStagesTest, TiffIsCreatedNewNeverOverExistingFiles) {
  std::vector<uint8_t> packed = Pattern(16, 4);
  std::ofstream(Path("taken.tif")) << "someone else's";
  // The message names output.tif whatever path was passed, so callers cannot learn the real file
  // name from it.
  EXPECT_EQ(WriteG4Tiff(Path("taken.tif"), packed, 16, 4, std::tm{}),
            "无法创建传真文件 output.tif");
  std::ifstream in(Path("taken.tif"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
  // Four rows of 3 bytes are 12 bytes, but five rows need 15: a buffer that is too short is
  // reported as an incomplete write.
  EXPECT_EQ(WriteG4Tiff(Path("short.tif"), packed, 16, 5, std::tm{}), "传真文件写入不完整");
}

TEST_F(FaxStagesTest, EncoderGivesUpWhenItsRowsNeverCome) {
  std::vector<uint8_t> packed = Pattern(16, 40);
  // The callback is asked about a row before it is encoded; false means the row will not come.
  // Rows 0 to 19 are available here, and row 20 ends the write with an error.
  EXPECT_EQ(WriteG4Tiff(Path("cut.tif"), packed, 16, 40, std::tm{}, [](int y) { return y < 20; }),
            "传真文件写入不完整");
}

// A file of several pages: each directory reads back against its own rows only, and the file
// must hold exactly the pages the reader expects.
TEST_F(FaxStagesTest, PagesOfADocumentReadBackByDirectory) {
  // The widths cover the ways a row can end: 45 leaves five pixels in the last byte, 64 leaves it
  // empty, 17 leaves one.
  const int widths[] = {45, 64, 17}, heights[] = {30, 12, 50};
  std::vector<std::vector<uint8_t>> packed;
  std::vector<sending::G4Page> pages;
  // The pages below keep raw pointers into these buffers, so packed must outlive both writes. The
  // shift i gives each page a different pattern.
  for (int i = 0; i < 3; ++i) packed.push_back(Pattern(widths[i], heights[i], i));
  for (int i = 0; i < 3; ++i) pages.push_back({packed[i].data(), widths[i], heights[i], {}});
  ASSERT_EQ(sending::WriteG4TiffPages(Path("three.tif"), pages, std::tm{}), "");
  cv::Mat page;
  for (int i = 0; i < 3; ++i) {
    // The last two arguments are the directory, counted from 0, and the number of pages the file
    // must hold.
    EXPECT_TRUE(ReadFaxTiffBack(Path("three.tif"), packed[i], widths[i], heights[i], page, i, 3))
        << i;
    EXPECT_EQ(page.size(), cv::Size(widths[i], heights[i]));
  }
  // In turn: the first page's rows against the second directory, the right rows with a page count
  // of 2 instead of 3, and a directory past the last one, which is 2.
  EXPECT_FALSE(ReadFaxTiffBack(Path("three.tif"), packed[0], widths[0], heights[0], page, 1, 3));
  EXPECT_FALSE(ReadFaxTiffBack(Path("three.tif"), packed[1], widths[1], heights[1], page, 1, 2));
  EXPECT_FALSE(ReadFaxTiffBack(Path("three.tif"), packed[2], widths[2], heights[2], page, 3, 4));

  // The second page's rows stop coming: the encoder gives up, whatever the first page wrote.
  pages[1].rowReady = [](int y) { return y < 5; };
  // A new file name is needed, because the writer refuses a path that already exists.
  EXPECT_EQ(sending::WriteG4TiffPages(Path("cut.tif"), pages, std::tm{}), "传真文件写入不完整");
}

// The decoder and the encoder run on two threads; whichever fails, the call returns (no thread
// waits forever) with the decoder's failure first.
TEST_F(FaxStagesTest, DecodeAndEncodeReportTheFailedStage) {
  const int width = 64, height = 200;
  cv::Mat page(height, width, CV_8UC3);
  cv::randu(page, 0, 256);
  ASSERT_TRUE(cv::imwrite(Path("whole.jpg"), page));
  std::ifstream in(Path("whole.jpg"), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::ofstream(Path("cut.jpg"), std::ios::binary).write(bytes.data(), bytes.size() / 2);
  // A folder under the TIFF's name makes creating the file fail, while the JPEG can still be
  // decoded.
  fs::create_directory(Path("folder.tif"));

  struct Case {
    const char* jpeg;
    const char* tiff;
    const char* error;
  };
  // The last case fails on both sides and must report the decoder's text. The cases that get as
  // far as creating a TIFF use separate names, since an existing file would be refused.
  const Case cases[] = {
      {"whole.jpg", "ok.tif", ""},
      {"cut.jpg", "cut.tif", "临时图像无法解码"},
      {"missing.jpg", "missing.tif", "无法读取临时文件 outsrc.jpg"},
      {"whole.jpg", "folder.tif", "无法创建传真文件 output.tif"},
      {"cut.jpg", "folder.tif", "临时图像无法解码"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> packed;
    EXPECT_EQ(
        sending::DecodeAndEncode(Path(c.jpeg), Path(c.tiff), width, height, std::tm{}, packed),
        c.error)
        << c.jpeg << " -> " << c.tiff;
  }
  cv::Mat loaded;
  std::vector<uint8_t> packed;
  // This run's packed rows come from the decoder thread's output, and the file must match them bit
  // for bit, so the random page needs no fixed seed.
  ASSERT_EQ(sending::DecodeAndEncode(Path("whole.jpg"), Path("again.tif"), width, height, std::tm{},
                                     packed),
            "");
  EXPECT_TRUE(ReadFaxTiffBack(Path("again.tif"), packed, width, height, loaded));
}

}  // namespace
