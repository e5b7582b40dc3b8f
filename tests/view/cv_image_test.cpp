/*
 * Checks how view::CvImage creates, copies, loads, saves and releases its picture, mostly by
 * putting in a known picture, making one call and reading back size, depth and a pixel. The holder
 * keeps two pictures: Load renews both Image() and Source(), while LoadRegion and Release leave
 * Source() alone. A refused call has to leave the former state in place, so such tests first store
 * something recognisable. Comparing data pointers shows whether a buffer was reused or replaced.
 * Tests that need files share a fixture with a temporary folder.
 */
#include "view/cv_image.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// A 3-channel picture whose pixel (x, y) is (x, y, 7): any misplaced copy shows.
cv::Mat Gradient(int width, int height) {
  // Coordinates are stored in 8-bit channels, so each pixel is unique only up to 256 x 256. Blue
  // holds x and green holds y, while at() takes the row first: at(5, 7) is (7, 5, 7).
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 7);
  return image;
}

// GoogleTest builds a new fixture object for each test, so each gets its own folder, which
// QTemporaryDir removes when the object is destroyed. File names therefore cannot clash between
// tests.
class CvImageFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  std::string WritePng(const std::string& name, const cv::Mat& image) const {
    const std::string path = Path(name);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(cv::imwrite(path, image));
    return path;
  }
  QTemporaryDir dir_;
};

}  // namespace

TEST(CvImageCreate, RefusedArgumentsKeepTheOldImage) {
  struct Case {
    int width, height, bits, origin;
  };
  // Each row breaks one rule and is otherwise acceptable: depth 16, a side of 10000, a negative
  // side, an origin other than 0 or 1, and a zero width.
  const Case refused[] = {{10, 10, 16, 0}, {10000, 10, 24, 0}, {10, 10000, 24, 0}, {-1, 10, 24, 0},
                          {10, -5, 8, 0},  {10, 10, 24, 2},    {0, 10, 24, 0}};
  for (const Case& c : refused) {
    view::CvImage holder;
    ASSERT_TRUE(holder.Create(4, 3, 24, 0));
    // The lowest byte of the value is blue: 0x00332211 is stored as 0x11, 0x22, 0x33. The pixel
    // read below, row 2 and column 3, is the last one of the 4 x 3 picture.
    holder.Fill(0x00332211);
    EXPECT_FALSE(holder.Create(c.width, c.height, c.bits, c.origin))
        << c.width << "x" << c.height << " bits " << c.bits << " origin " << c.origin;
    ASSERT_TRUE(holder.HasImage());
    EXPECT_EQ(holder.Width(), 4);
    EXPECT_EQ(holder.Height(), 3);
    EXPECT_EQ(holder.Image().at<cv::Vec3b>(2, 3), cv::Vec3b(0x11, 0x22, 0x33));
  }
}

TEST(CvImageCreate, SameSizeKeepsPixelsOtherSizeReallocates) {
  view::CvImage holder;
  ASSERT_TRUE(holder.Create(9999, 1, 8, 0));  // the largest side allowed
  ASSERT_TRUE(holder.Create(5, 4, 32, 1));
  holder.Fill(0x44332211);
  const uchar* before = holder.Image().data;
  // Only the origin differs from the call before, so the buffer and its pixels must survive while
  // the origin changes. With 32 bits the top byte of the fill value, 0x44, lands in the fourth
  // channel.
  ASSERT_TRUE(holder.Create(5, 4, 32, 0));
  EXPECT_EQ(holder.Image().data, before);
  EXPECT_EQ(holder.Image().at<cv::Vec4b>(3, 4), cv::Vec4b(0x11, 0x22, 0x33, 0x44));
  EXPECT_EQ(holder.Origin(), 0);

  ASSERT_TRUE(holder.Create(6, 4, 32, 0));
  EXPECT_EQ(holder.Width(), 6);
  // Equal width and height are not enough to keep the picture as it is: a different depth has to
  // take effect too.
  ASSERT_TRUE(holder.Create(6, 4, 8, 0));
  EXPECT_EQ(holder.BitsPerPixel(), 8);
}

TEST(CvImageCopyFrom, ColourModesGiveTheChannelCount) {
  const cv::Mat grey(3, 4, CV_8UC1, cv::Scalar(90));
  const cv::Mat colour(3, 4, CV_8UC3, cv::Scalar(10, 20, 30));
  const cv::Mat withFourth(3, 4, CV_8UC4, cv::Scalar(10, 20, 30, 0));
  struct Case {
    const cv::Mat* image;
    int mode;
    int bits;
  };
  // Keeping the colour preserves the channel count, 8 bits for each channel; the forced modes give
  // 24 or 8 bits whatever listed picture comes in.
  const Case cases[] = {{&grey, view::kKeepColour, 8},        {&grey, view::kForceColour, 24},
                        {&grey, view::kForceGrey, 8},         {&colour, view::kKeepColour, 24},
                        {&colour, view::kForceGrey, 8},       {&colour, view::kForceColour, 24},
                        {&withFourth, view::kKeepColour, 32}, {&withFourth, view::kForceGrey, 8}};
  for (const Case& c : cases) {
    view::CvImage holder;
    holder.CopyFrom(*c.image, c.mode);
    EXPECT_EQ(holder.BitsPerPixel(), c.bits) << c.image->channels() << " channels, mode " << c.mode;
  }
  view::CvImage holder;
  holder.CopyFrom(grey, view::kForceColour);
  EXPECT_EQ(holder.Image().at<cv::Vec3b>(0, 0), cv::Vec3b(90, 90, 90));
  holder.CopyFrom(colour, view::kForceGrey);  // 0.114 B + 0.587 G + 0.299 R
  // 1.14 + 11.74 + 8.97 = 21.85, rounded to 22. Reading the channels as R, G, B would give 18
  // instead, so this also checks their order.
  EXPECT_EQ(holder.Image().at<uchar>(0, 0), 22);
}

TEST(CvImageCopyFrom, ConvertsIntoItsOwnBufferOnlyWhileNobodyElseHoldsIt) {
  view::CvImage holder;
  holder.CopyFrom(cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 1, 1)), view::kKeepColour);
  // Only the address is kept, which holds no reference. A cv::Mat copy here would itself make the
  // buffer shared and change what the next step tests.
  const uchar* own = holder.Image().data;
  holder.CopyFrom(cv::Mat(4, 4, CV_8UC3, cv::Scalar(2, 2, 2)), view::kKeepColour);
  EXPECT_EQ(holder.Image().data, own);  // not shared: converted in place
  EXPECT_EQ(holder.Image().at<cv::Vec3b>(0, 0), cv::Vec3b(2, 2, 2));

  // A painter copied the header: the new picture goes into a fresh buffer and the painter's
  // pixels stay exactly as they were.
  const cv::Mat painterCopy = std::as_const(holder).Image();
  // painterCopy is a second header on the same buffer and raises its reference count. Converting
  // in place now would turn its pixels from 2 to 3 while a painter may still be reading them.
  holder.CopyFrom(cv::Mat(4, 4, CV_8UC3, cv::Scalar(3, 3, 3)), view::kKeepColour);
  EXPECT_NE(holder.Image().data, painterCopy.data);
  EXPECT_EQ(painterCopy.at<cv::Vec3b>(3, 3), cv::Vec3b(2, 2, 2));
  EXPECT_EQ(holder.Image().at<cv::Vec3b>(3, 3), cv::Vec3b(3, 3, 3));
}

TEST(CvImageCopyFrom, RegionOfInterestAndOtherHolders) {
  const cv::Mat big = Gradient(20, 10);
  view::CvImage holder;
  // The region is only a header into the larger picture, whose rows are 20 pixels apart, not 6.
  // Its first pixel is (5, 2) of the big picture, hence the value 5, 2, 7.
  holder.CopyFrom(big(cv::Rect(5, 2, 6, 3)), view::kKeepColour);
  ASSERT_EQ(holder.Width(), 6);
  ASSERT_EQ(holder.Height(), 3);
  EXPECT_EQ(holder.Image().at<cv::Vec3b>(0, 0), cv::Vec3b(5, 2, 7));

  view::CvImage other;
  other.CopyFrom(holder, view::kForceGrey);
  EXPECT_EQ(other.BitsPerPixel(), 8);
  EXPECT_EQ(other.Width(), 6);

  view::CvImage empty;
  other.CopyFrom(empty, view::kKeepColour);  // nothing to copy: unchanged
  EXPECT_EQ(other.Width(), 6);
  other.CopyFrom(cv::Mat(2, 2, CV_16UC1, cv::Scalar(0)), view::kKeepColour);  // not 8-bit: ignored
  EXPECT_EQ(other.Width(), 6);
}

TEST_F(CvImageFiles, LoadFollowsTheColourModeAndRenewsTheSource) {
  const std::string path = WritePng("page.png", Gradient(8, 6));
  view::CvImage holder;
  ASSERT_TRUE(holder.Load(path, view::kForceColour));
  EXPECT_EQ(holder.BitsPerPixel(), 24);
  EXPECT_EQ(holder.Image().at<cv::Vec3b>(5, 7), cv::Vec3b(7, 5, 7));
  ASSERT_EQ(holder.Source().size(), holder.Image().size());
  EXPECT_NE(holder.Source().data, holder.Image().data);  // its own copy

  // The same holder loads again, so one channel in Source() proves that it was replaced and not
  // left over from the colour load.
  ASSERT_TRUE(holder.Load(path, view::kForceGrey));
  EXPECT_EQ(holder.BitsPerPixel(), 8);
  EXPECT_EQ(holder.Source().channels(), 1);

  const std::string greyPath = WritePng("grey.png", cv::Mat(3, 3, CV_8UC1, cv::Scalar(50)));
  ASSERT_TRUE(holder.Load(greyPath, view::kKeepColour));
  EXPECT_EQ(holder.BitsPerPixel(), 8);

  // Read unchanged, a 16-bit file comes down to the 8 bits the holder keeps.
  const std::string deep = WritePng("deep.png", cv::Mat(2, 2, CV_16UC3, cv::Scalar::all(0x8000)));
  ASSERT_TRUE(holder.Load(deep, view::kKeepColour));
  EXPECT_EQ(holder.Image().type(), CV_8UC3);
  // 0x8000 is half of the 16-bit range and becomes 128, half of the 8-bit range. Cutting off the
  // high byte instead would leave 0.
  EXPECT_EQ(holder.Image().at<cv::Vec3b>(1, 1), cv::Vec3b(128, 128, 128));
}

TEST_F(CvImageFiles, MissingOrCorruptFileChangesNothing) {
  const std::string corrupt = Path("corrupt.png");
  {
    // The scope closes the stream, so the bytes are on disk before the file is loaded. The PNG
    // signature is intact and only what follows it is garbage.
    std::ofstream out(corrupt, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n this is not an image";
  }
  const std::string empty = Path("empty.jpg");
  std::ofstream(empty).close();
  // Decodes, but a side of 10000 is more than the holder takes.
  const std::string wide = WritePng("wide.png", cv::Mat(1, 10000, CV_8UC3, cv::Scalar::all(0)));
  for (const std::string& path : {Path("missing.png"), corrupt, empty, wide}) {
    view::CvImage holder;
    holder.CopyFrom(Gradient(4, 4), view::kKeepColour);
    // Image and source get different widths, 4 and 2, so the checks below would notice either one
    // being replaced.
    holder.SetSource(Gradient(2, 2));
    EXPECT_FALSE(holder.Load(path, view::kForceColour)) << path;
    EXPECT_FALSE(holder.LoadRegion(path, view::kForceColour, 0, 0, 0, 0))
        << path;  // the whole file
    EXPECT_EQ(holder.Width(), 4);
    EXPECT_EQ(holder.Source().cols, 2);
  }
}

TEST_F(CvImageFiles, LoadRegionClipsToTheImage) {
  const std::string path = WritePng("grad.png", Gradient(20, 10));
  struct Case {
    int x, y, w, h;
    bool ok;
    cv::Rect expected;  // in the file's pixels
  };
  // Clipping works on both ends. For -3, -2, 8 x 6 the origin moves to 0, 0 and the size loses 3
  // and 2, leaving 5 x 4; for 15, 8, 10 x 10 only 20 - 15 = 5 columns and 10 - 8 = 2 rows remain.
  // A zero size means the whole image only when it is passed in: at x = 20 clipping leaves zero
  // columns, and that is refused.
  const Case cases[] = {
      {2, 3, 4, 5, true, {2, 3, 4, 5}},
      {0, 0, 0, 5, true, {0, 0, 20, 10}},    // zero size: the whole image
      {-3, -2, 8, 6, true, {0, 0, 5, 4}},    // negative origin shrinks the size
      {15, 8, 10, 10, true, {15, 8, 5, 2}},  // cut at the right and bottom edges
      {-5, 0, 30, 3, true, {0, 0, 20, 3}},
      {21, 0, 2, 2, false, {}},  // starts right of the image
      {0, 11, 2, 2, false, {}},  // starts below the image
      {-5, 0, 4, 2, false, {}},  // ends left of the image
      {20, 0, 3, 3, false, {}},  // only touches the right edge: nothing left
      {2, 2, -1, 3, false, {}},
  };
  for (const Case& c : cases) {
    view::CvImage holder;
    holder.SetSource(Gradient(1, 1));
    ASSERT_EQ(holder.LoadRegion(path, view::kForceColour, c.x, c.y, c.w, c.h), c.ok)
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(holder.Source().cols, 1);  // the source is never touched
    // The holder is new for each case, so a refused region must leave it without a picture.
    if (!c.ok) {
      EXPECT_FALSE(holder.HasImage());
      continue;
    }
    EXPECT_EQ(holder.Width(), c.expected.width);
    EXPECT_EQ(holder.Height(), c.expected.height);
    // The gradient stores each pixel's file coordinates, so the first pixel names the corner the
    // region was really cut from.
    EXPECT_EQ(holder.Image().at<cv::Vec3b>(0, 0), cv::Vec3b(c.expected.x, c.expected.y, 7));
  }
  view::CvImage holder;  // the rectangle form passes left, top, right - left, bottom - top
  ASSERT_TRUE(holder.LoadRegion(path, view::kForceGrey, view::ViewRect{4, 1, 10, 9}));
  EXPECT_EQ(holder.Width(), 6);
  EXPECT_EQ(holder.Height(), 8);
  EXPECT_EQ(holder.BitsPerPixel(), 8);
}

TEST_F(CvImageFiles, SaveReportsWhatTheEncoderDid) {
  view::CvImage holder;
  EXPECT_FALSE(holder.Save(Path("nothing.png")));  // no image
  holder.CopyFrom(Gradient(6, 4), view::kKeepColour);
  EXPECT_TRUE(holder.Save(Path("out.png")));
  // PNG is lossless, so the pixel must match exactly. JPEG is not, so for that format only the
  // result of Save is checked.
  EXPECT_EQ(cv::imread(Path("out.png")).at<cv::Vec3b>(3, 5), cv::Vec3b(5, 3, 7));
  EXPECT_TRUE(holder.Save(Path("out.jpg")));
  // The extension selects the encoder. With an unknown or absent one Save has to return false; an
  // exception would fail the test.
  EXPECT_FALSE(holder.Save(Path("out.unknownext")));
  EXPECT_FALSE(holder.Save(Path("noextension")));
  EXPECT_FALSE(holder.Save(Path("no/such/folder/out.png")));
  EXPECT_FALSE(holder.Save("/proc/out.png"));  // a folder nobody may write to
}

TEST(CvImageResolution, BothZeroMeansUnknown) {
  view::CvImage holder;
  // Neither value is one that the test sets, so -1 afterwards shows that GetResolution returned 0
  // without writing to its outputs.
  int h = -1, v = -1;
  EXPECT_EQ(holder.GetResolution(&h, &v), 0);
  EXPECT_EQ(holder.SetResolution(0, 0), 1);
  EXPECT_EQ(holder.GetResolution(&h, &v), 0);
  EXPECT_EQ(h, -1);  // untouched
  // One value other than zero is enough to make the resolution known; the zero is then handed out
  // as it is.
  EXPECT_EQ(holder.SetResolution(204, 0), 1);
  EXPECT_EQ(holder.GetResolution(&h, &v), 1);
  EXPECT_EQ(h, 204);
  EXPECT_EQ(v, 0);
}

TEST(CvImageSource, SetSourceCopiesAndReleaseKeepsIt) {
  view::CvImage holder;
  cv::Mat picture = Gradient(5, 5);
  const cv::Mat& source = holder.SetSource(picture(cv::Rect(1, 1, 3, 2)));
  EXPECT_EQ(source.cols, 3);
  EXPECT_EQ(source.rows, 2);
  // Wiping the original would also wipe a source that shared its buffer. The source's first pixel
  // came from (1, 1), so it must still be 1, 1, 7.
  picture.setTo(cv::Scalar(0, 0, 0));
  EXPECT_EQ(holder.Source().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 1, 7));  // a copy, not a view

  holder.CopyFrom(picture, view::kKeepColour);
  holder.Release();
  EXPECT_FALSE(holder.HasImage());
  EXPECT_EQ(holder.Width(), 0);
  EXPECT_EQ(holder.BitsPerPixel(), 0);
  EXPECT_FALSE(holder.Source().empty());
  // Release does not drop the source; setting an empty picture does.
  EXPECT_TRUE(holder.SetSource(cv::Mat()).empty());
}
