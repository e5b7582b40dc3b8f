// A black-and-white page encoded while its rows come in (as a scanner sends them) gives the
// same Group 4 data as the whole page encoded at once, and the same files; anything else
// (a grey value, other memory, rows it did not see) gives nothing, so the page is written as
// usual.
#include "files/group4_stream.h"

#include <gtest/gtest.h>

#include "document_fixtures.h"
#include "files/mat_pixels.h"
#include "files/page_save.h"
#include "files/tiff_writing.h"

namespace {

// The first `rows` rows of `page`.
platform::PixelView FirstRows(const cv::Mat& page, int rows) {
  platform::PixelView view = files::ViewOf(page);
  view.rows = rows;
  return view;
}

// Feeds `page` to a stream in parts of `step` rows, as the rows hook shows them.
files::Group4Stream Streamed(const cv::Mat& page, int step) {
  files::Group4Stream stream;
  for (int rows = step; rows < page.rows; rows += step) stream.Add(FirstRows(page, rows));
  stream.Add(files::ViewOf(page));
  return stream;
}

TEST(Group4StreamTest, RowsInPartsEncodeAsTheWholePage) {
  const cv::Mat page = BlackWhitePage(203, 157);
  const std::vector<uint8_t> whole = files::EncodeGroup4(files::ViewOf(page));
  ASSERT_FALSE(whole.empty());
  for (const int step : {1, 7, 64, page.rows}) {
    EXPECT_EQ(Streamed(page, step).Finish(files::ViewOf(page)), whole) << "step " << step;
  }
}

TEST(Group4StreamTest, GivesNothingForAPageItCannotVouchFor) {
  const cv::Mat page = BlackWhitePage(120, 90);
  cv::Mat grey = page.clone();
  grey.at<uint8_t>(60, 33) = 128;  // after the first parts
  const cv::Mat copy = page.clone();

  EXPECT_TRUE(Streamed(grey, 10).Finish(files::ViewOf(grey)).empty());
  EXPECT_TRUE(Streamed(page, 10).Finish(files::ViewOf(copy)).empty());  // other memory
  files::Group4Stream shorter;
  shorter.Add(FirstRows(page, 50));
  EXPECT_TRUE(shorter.Finish(files::ViewOf(page)).empty());  // rows it never saw
  EXPECT_TRUE(files::Group4Stream().Finish(files::ViewOf(page)).empty());
  // Finished once: the data goes with the first answer.
  files::Group4Stream once = Streamed(page, 10);
  EXPECT_FALSE(once.Finish(files::ViewOf(page)).empty());
  EXPECT_TRUE(once.Finish(files::ViewOf(page)).empty());
}

class Group4PagesTest : public FilesTest {};

// Pages whose Group 4 data came with them write the very files the writers make themselves.
TEST_F(Group4PagesTest, EncodedPagesWriteTheSameFiles) {
  const cv::Mat first = BlackWhitePage(240, 170), second = BlackWhitePage(100, 300);
  const cv::Mat grey = GreyPage(80, 60);
  const std::vector<uint8_t> firstCode = Streamed(first, 16).Finish(files::ViewOf(first));
  const std::vector<uint8_t> secondCode = Streamed(second, 16).Finish(files::ViewOf(second));
  ASSERT_FALSE(firstCode.empty());
  ASSERT_FALSE(secondCode.empty());
  const std::vector<files::PageView> plain = {{files::ViewOf(first), 200, 200, {}},
                                              {files::ViewOf(grey), 100, 100, {}},
                                              {files::ViewOf(second), 300, 150, {}}};
  std::vector<files::PageView> encoded = plain;
  encoded[0].group4 = firstCode;
  encoded[2].group4 = secondCode;
  for (const char* extension : {".tif", ".pdf"}) {
    std::string error;
    ASSERT_TRUE(files::SavePages(plain, Path(std::string("plain") + extension), &error)) << error;
    ASSERT_TRUE(files::SavePages(encoded, Path(std::string("encoded") + extension), &error))
        << error;
    EXPECT_EQ(ReadBytes(Path(std::string("encoded") + extension)),
              ReadBytes(Path(std::string("plain") + extension)))
        << extension;
  }
}

}  // namespace
