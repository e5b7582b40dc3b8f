// Reading every page of a multi-page TIFF: Group 4 fax pages and grey pages come back grey,
// other kinds as colour; damaged files give no pages.
#include "files/tiff_pages.h"

#include "document_fixtures.h"
#include "support/fax_pages.h"

namespace {

// Writes small TIFF files into the fixture's folder, reads them back with ReadTiffPages and checks
// pixels, resolution, progress calls and errors. The result is all or nothing: a read that fails
// or is cancelled returns no pages, even when earlier pages were good. An error text marks a
// failure, while a cancelled read sets its flag and leaves the error empty.
class TiffPagesTest : public FilesTest {};

TEST_F(TiffPagesTest, FaxPagesComeBackBlackAndWhiteWithTheirResolution) {
  test_support::FaxPagesSpec spec;
  spec.width = 300;
  spec.height = 120;
  ASSERT_TRUE(test_support::WriteFaxPages(Path("fax.tif"), spec));
  std::vector<int> done;
  // The callback gets the number of pages finished so far, starting at 1, and the total; returning
  // true lets the reading go on. The three pages and the 204 by 196 dpi expected below are not set
  // in the spec here but come from the helper.
  const files::DocumentRead read = files::ReadTiffPages(Path("fax.tif"), [&](int d, int count) {
    EXPECT_EQ(count, 3);
    done.push_back(d);
    return true;
  });
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.pages.size(), 3u);
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
  for (int k = 0; k < 3; ++k) {
    const files::DocumentPage& page = read.pages[k];
    EXPECT_TRUE(files::IsBlackWhitePage(page.image));
    EXPECT_EQ(page.image.size(), cv::Size(300, 120));
    EXPECT_EQ(page.dpiX, 204);
    EXPECT_EQ(page.dpiY, 196);
    for (int band = 0; band < 3; ++band) {  // page k has its k-th band black (min-is-white)
      // Bands are 120 / 3 = 40 rows high, so rows 20, 60 and 100 hit their middles. For k = 1 the
      // samples read 255, 0, 255.
      EXPECT_EQ(page.image.at<uchar>(band * 40 + 20, 150), band == k ? 0 : 255);
    }
  }
}

TEST_F(TiffPagesTest, GreyInStripsAndTilesAndColour) {
  // Strips and tiles of 8-bit grey (pixels x + y), no resolution tags: the default 200 dpi.
  WriteTiff(Path("grey.tif"), {{false, 0, 0, 40, 20}, {true, 0, 0, 40, 20}});
  const files::DocumentRead grey = files::ReadTiffPages(Path("grey.tif"));
  ASSERT_TRUE(grey.Ok()) << grey.error;
  ASSERT_EQ(grey.pages.size(), 2u);
  for (const files::DocumentPage& page : grey.pages) {
    ASSERT_EQ(page.image.type(), CV_8UC1);
    // Row 7, column 30, hence 30 + 7 = 37. The largest sum on a 40 by 20 page is 58, so no pixel
    // wraps in a byte.
    EXPECT_EQ(page.image.at<uchar>(7, 30), 37);
    EXPECT_EQ(page.dpiX, 200);
  }
  const cv::Mat colour = ColourPage(64, 48);
  ASSERT_TRUE(cv::imwrite(Path("colour.tif"), colour));  // RGB, uncompressed or LZW
  const files::DocumentRead read = files::ReadTiffPages(Path("colour.tif"));
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.pages.size(), 1u);
  // The infinity norm is the largest difference in a single channel, so zero demands an exact
  // copy, channel order included.
  EXPECT_EQ(cv::norm(read.pages[0].image, colour, cv::NORM_INF), 0.0);
}

TEST_F(TiffPagesTest, DamagedFilesAndCancelGiveNoPages) {
  test_support::FaxPagesSpec spec;
  spec.width = 800;
  spec.height = 800;
  ASSERT_TRUE(test_support::WriteFaxPages(Path("fax.tif"), spec));
  const std::vector<char> whole = ReadBytes(Path("fax.tif"));
  WriteBytes(Path("cut.tif"), std::vector<char>(whole.begin(), whole.begin() + whole.size() / 3));
  WriteBytes(Path("text.tif"), {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
  // The first page is fine and only the second, 10000 pixels wide, is refused; the good page must
  // not come back either, and the message has to name page 2.
  WriteTiff(Path("huge.tif"), {{false, 0, 0, 16, 16}, {false, 0, 0, 10000, 1}});
  for (const char* name : {"cut.tif", "text.tif", "missing.tif", "huge.tif"}) {
    const files::DocumentRead read = files::ReadTiffPages(Path(name));
    EXPECT_TRUE(read.pages.empty()) << name;
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test.
    EXPECT_EQ(read.error.rfind("打开TIFF文件失败：", 0), 0u) << name << ": " << read.error;
  }
  EXPECT_NE(files::ReadTiffPages(Path("huge.tif")).error.find("第2页图像过大"), std::string::npos);

  // Returns true after page 1 and false after page 2, so the read stops with two pages done, and
  // both are dropped.
  const files::DocumentRead cancelled =
      files::ReadTiffPages(Path("fax.tif"), [](int done, int) { return done < 2; });
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_TRUE(cancelled.pages.empty());
  EXPECT_TRUE(cancelled.error.empty());
}

}  // namespace
