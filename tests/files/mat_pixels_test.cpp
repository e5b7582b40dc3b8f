// Plain pixel buffers and cv::Mat: the editor takes a scanned page without a copy, and the
// document writers take plain pixels (with padded rows) exactly as they take pictures.
#include "files/mat_pixels.h"

#include <cstring>

#include "document_fixtures.h"
#include "files/document_save.h"
#include "files/page_save.h"

namespace {

// `picture` copied into a buffer whose rows carry `padding` bytes of junk after the pixels.
platform::PixelBuffer PaddedBuffer(const cv::Mat& picture, size_t padding) {
  const size_t row = static_cast<size_t>(picture.cols) * picture.channels();
  platform::PixelBuffer buffer(picture.rows, picture.cols, picture.channels(), row + padding);
  for (int y = 0; y < picture.rows; ++y) {
    std::memcpy(buffer.Row(y), picture.ptr(y), row);
    std::memset(buffer.Row(y) + row, 0x5a, padding);
  }
  return buffer;
}

TEST(MatPixelsTest, TheMatSharesTheBytesAndKeepsThem) {
  // Small and large (the latter in large pages): both are kept by the picture alone.
  for (const cv::Size size : {cv::Size(5, 3), cv::Size(1700, 2400)}) {
    const cv::Mat colour = ColourPage(size.width, size.height);
    cv::Mat image;
    const uint8_t* bytes = nullptr;
    {
      platform::PixelBuffer buffer = PaddedBuffer(colour, 3);
      bytes = buffer.Data();
      image = files::MatOf(buffer);
    }
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.data, bytes);
    EXPECT_EQ(image.size(), size);
    EXPECT_EQ(image.step[0], static_cast<size_t>(size.width) * 3 + 3);
    EXPECT_EQ(cv::norm(image, colour, cv::NORM_INF), 0);
    // The editor's grey-to-colour step replaces it in place: the shared bytes go then.
    cv::Mat copy = image;
    image.release();
    cv::cvtColor(copy, copy, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(copy.size(), size);
  }
  EXPECT_TRUE(files::MatOf(platform::PixelBuffer()).empty());
}

TEST(MatPixelsTest, ViewOfTakesOnlyEightBitGreyOrColour) {
  const cv::Mat grey = GreyPage(7, 4);
  const platform::PixelView view = files::ViewOf(grey(cv::Rect(1, 1, 5, 2)));
  EXPECT_EQ(view.data, grey.ptr(1) + 1);
  EXPECT_EQ(view.stride, grey.step[0]);
  EXPECT_EQ(view.channels, 1);
  EXPECT_TRUE(files::ViewOf(cv::Mat(4, 4, CV_16UC1)).Empty());
  EXPECT_TRUE(files::ViewOf(cv::Mat(4, 4, CV_8UC4)).Empty());
}

class PageSaveTest : public FilesTest {};

// Padded rows, as a scanner sends them, write the same files as the pictures they hold.
TEST_F(PageSaveTest, PaddedPixelsWriteTheSameFileAsThePicture) {
  const std::vector<files::DocumentPage> pictures = {
      {BlackWhitePage(203, 100), 200, 200},
      {GreyPage(150, 90), 300, 300},
      {ColourPage(161, 70), 200, 100},
  };
  std::vector<platform::PixelBuffer> buffers;
  std::vector<files::PageView> views;
  for (const files::DocumentPage& page : pictures) {
    buffers.push_back(PaddedBuffer(page.image, 13));
    views.push_back({buffers.back().View(), page.dpiX, page.dpiY, {}});
  }
  for (const char* extension : {".tif", ".pdf"}) {
    std::string error;
    ASSERT_TRUE(files::SaveDocument(pictures, Path(std::string("mat") + extension), &error))
        << error;
    ASSERT_TRUE(files::SavePages(views, Path(std::string("plain") + extension), &error)) << error;
    EXPECT_EQ(ReadBytes(Path(std::string("plain") + extension)),
              ReadBytes(Path(std::string("mat") + extension)))
        << extension;
  }
}

}  // namespace
