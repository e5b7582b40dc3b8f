/*
 * Paints small, known cv::Mat pictures through view::CvImage onto a QImage and reads single pixels
 * back, to pin down which source row lands on which canvas pixel and what stays unpainted.
 * DrawScaled takes its target from CurrentView and its scroll factor from the placement rectangle,
 * so both have to be set before the call; DrawAt and DrawStretched get their geometry as
 * arguments. Each painter is ended or leaves its scope before the canvas is read. Untouched pixels
 * keep the background colour 1, 2, 3, which marks the edges of the painted area.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "view/cv_image.h"

namespace {

// A canvas with a known background, so "nothing drawn" is visible.
QImage Canvas(int width, int height) {
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(qRgb(1, 2, 3));
  return canvas;
}

// A colour picture whose row y is a band of grey level 10 * y (rows 0..rows-1), columns alike.
cv::Mat RowBands(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  // Levels are 8-bit and saturate: row 25 gives 250, but rows from 26 on would all give 255 and
  // could no longer be told apart.
  for (int y = 0; y < height; ++y) image.row(y).setTo(cv::Scalar::all(10 * y));
  return image;
}

// The bands have equal channels, so green alone stands for the grey level; on an unpainted canvas
// pixel it returns 2.
int Grey(const QImage& canvas, int x, int y) { return qGreen(canvas.pixel(x, y)); }

}  // namespace

TEST(CvImageDrawScaled, ScrollZeroFillsTheCurrentView) {
  view::CvImage holder;
  holder.CopyFrom(RowBands(10, 10), view::kKeepColour);
  holder.CurrentView = view::ViewRect{5, 6, 25, 26};  // twice the size: every row twice
  const view::PagePlacementRect placement{5, 6, 20, 20};
  QImage canvas = Canvas(40, 40);
  QPainter painter(&canvas);
  holder.DrawScaled(painter, &placement, 0);
  painter.end();
  EXPECT_EQ(canvas.pixel(4, 6), qRgb(1, 2, 3));
  EXPECT_EQ(canvas.pixel(5, 5), qRgb(1, 2, 3));
  EXPECT_EQ(Grey(canvas, 5, 6), 0);
  EXPECT_EQ(Grey(canvas, 24, 7), 0);
  // Canvas row 8 is 2 rows below the view's top at 6; at twice the size that is source row 1,
  // level 10. Row 25 is 19 below, so source row 9, level 90. The view's right and bottom, 25 and
  // 26, are exclusive.
  EXPECT_EQ(Grey(canvas, 10, 8), 10);
  EXPECT_EQ(Grey(canvas, 24, 25), 90);
  EXPECT_EQ(canvas.pixel(25, 25), qRgb(1, 2, 3));
  EXPECT_EQ(canvas.pixel(24, 26), qRgb(1, 2, 3));
}

TEST(CvImageDrawScaled, ScrollStartsKRowsDownPerRowAndLeavesTheBottomAlone) {
  // 20 rows shown 20 high, placement height 10: k = 2, so scroll 3 starts at row 6.
  view::CvImage holder;
  holder.CopyFrom(RowBands(4, 20), view::kKeepColour);
  holder.CurrentView = view::ViewRect{0, 0, 4, 20};
  const view::PagePlacementRect placement{0, 0, 4, 10};
  QImage canvas = Canvas(4, 24);
  QPainter painter(&canvas);
  holder.DrawScaled(painter, &placement, 3);
  painter.end();
  EXPECT_EQ(Grey(canvas, 0, 0), 60);
  // Canvas row 13 shows source row 6 + 13 = 19, level 190. Rows 14 to 19 lie inside the view but
  // have no source row left, so they keep the background.
  EXPECT_EQ(Grey(canvas, 3, 13), 190);  // the last row lands 6 rows above the bottom
  EXPECT_EQ(canvas.pixel(0, 14), qRgb(1, 2, 3));
  EXPECT_EQ(canvas.pixel(0, 19), qRgb(1, 2, 3));

  // k truncates: 3 * 20 / 7 = 8.57 -> row 8.
  const view::PagePlacementRect odd{0, 0, 4, 7};
  canvas = Canvas(4, 24);
  QPainter again(&canvas);
  // The product is taken before the division truncates. Cutting 20 / 7 down to 2 first would start
  // at row 6 and read 60 instead of 80.
  holder.DrawScaled(again, &odd, 3);
  again.end();
  EXPECT_EQ(Grey(canvas, 0, 0), 80);
}

TEST(CvImageDrawScaled, ShrinkingAveragesEnlargingRepeats) {
  // A one-pixel checkerboard of black and white: shrunk to half it turns mid grey, which a
  // nearest-pixel copy would never give.
  cv::Mat checker(8, 8, CV_8UC1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) checker.at<uchar>(y, x) = (x + y) % 2 ? 255 : 0;
  view::CvImage holder;
  holder.CopyFrom(checker, view::kKeepColour);
  holder.CurrentView = view::ViewRect{0, 0, 4, 4};
  const view::PagePlacementRect placement{0, 0, 4, 4};
  QImage canvas = Canvas(16, 16);
  {
    QPainter painter(&canvas);
    holder.DrawScaled(painter, &placement, 0);
  }
  // Each 2 x 2 block holds two 0s and two 255s, which average 127.5; the tolerance absorbs the
  // rounding.
  EXPECT_NEAR(Grey(canvas, 1, 1), 128, 2);

  // The placement stays 4 x 4 while the view grows to 16 x 16, so the view decides the scale. Each
  // source pixel now covers 2 x 2 canvas pixels: (1, 1) still shows source (0, 0), black, and (2,
  // 0) shows source (1, 0), white.
  holder.CurrentView = view::ViewRect{0, 0, 16, 16};
  {
    QPainter painter(&canvas);
    holder.DrawScaled(painter, &placement, 0);
  }
  EXPECT_EQ(Grey(canvas, 0, 0), 0);
  EXPECT_EQ(Grey(canvas, 1, 1), 0);
  EXPECT_EQ(Grey(canvas, 2, 0), 255);
}

TEST(CvImageDrawScaled, GreyThroughTheGreyScaleAndFourChannelsOpaque) {
  struct Case {
    cv::Mat image;
    QRgb expected;
  };
  const Case cases[] = {
      {cv::Mat(2, 2, CV_8UC1, cv::Scalar(77)), qRgb(77, 77, 77)},
      {cv::Mat(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 0)), qRgb(30, 20, 10)},
  };
  for (const Case& c : cases) {
    view::CvImage holder;
    holder.CopyFrom(c.image, view::kKeepColour);
    ASSERT_EQ(holder.BitsPerPixel(), c.image.channels() * 8);
    holder.CurrentView = view::ViewRect{1, 1, 5, 5};
    const view::PagePlacementRect placement{1, 1, 4, 4};
    // The canvas has an alpha channel and starts white. If the picture's fourth channel, 0, were
    // taken as alpha, white would show through instead of 30, 20, 10.
    QImage canvas(6, 6, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    holder.DrawScaled(painter, &placement, 0);
    painter.end();
    EXPECT_EQ(canvas.pixel(3, 3), c.expected) << c.image.channels() << " channels";
  }
}

TEST(CvImageDrawScaled, ANewPictureOfTheSameSizeIsNotServedFromTheCache) {
  view::CvImage holder;
  holder.CopyFrom(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(50)), view::kKeepColour);
  holder.CurrentView = view::ViewRect{0, 0, 5, 5};
  const view::PagePlacementRect placement{0, 0, 5, 5};
  // Every call paints a fresh canvas, so the level returned comes from this draw and not from an
  // earlier one.
  auto paint = [&] {
    QImage canvas = Canvas(5, 5);
    QPainter painter(&canvas);
    holder.DrawScaled(painter, &placement, 0);
    painter.end();
    return Grey(canvas, 2, 2);
  };
  EXPECT_EQ(paint(), 50);
  holder.CopyFrom(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(60)), view::kKeepColour);  // same buffer
  EXPECT_EQ(paint(), 60);
  holder.Image() = cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(70));  // published whole
  EXPECT_EQ(paint(), 70);
  // The reference is taken before the next paint, so the later write passes through no call of the
  // holder. MarkChanged has to announce it, or the scaled picture of level 70 could be served
  // again.
  cv::Mat& pixels = holder.Image();
  EXPECT_EQ(paint(), 70);
  pixels.setTo(cv::Scalar::all(80));  // written through a kept reference
  holder.MarkChanged();
  EXPECT_EQ(paint(), 80);
  // Each colour byte is 0x10, which is 16.
  holder.Fill(0x00101010);
  EXPECT_EQ(paint(), 16);
}

// All the calls share one canvas, so a single pixel at the end tells whether one of them painted
// there. Each obstacle is removed before the next is set up, so every call has just one reason to
// draw nothing.
TEST(CvImageDrawScaled, NothingWithoutPlacementImageOrArea) {
  view::CvImage holder;
  const view::PagePlacementRect placement{0, 0, 4, 4};
  holder.CurrentView = view::ViewRect{0, 0, 4, 4};
  QImage canvas = Canvas(4, 4);
  QPainter painter(&canvas);
  holder.DrawScaled(painter, &placement, 0);  // no image
  holder.CopyFrom(cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(9)), view::kKeepColour);
  holder.DrawScaled(painter, nullptr, 0);  // no placement
  holder.CurrentView = view::ViewRect{0, 0, 0, 4};
  holder.DrawScaled(painter, &placement, 0);  // empty view
  holder.CurrentView = view::ViewRect{0, 0, 4, 4};
  holder.DrawScaled(painter, &placement, 100);  // scrolled past the last row
  painter.end();
  EXPECT_EQ(canvas.pixel(1, 1), qRgb(1, 2, 3));
}

TEST(CvImageDrawAt, UnscaledCopyClampedToTheImage) {
  cv::Mat picture(4, 4, CV_8UC3);
  // Channels are in B, G, R order: green tells the source column and red the source row.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) picture.at<cv::Vec3b>(y, x) = cv::Vec3b(0, 10 * x, 10 * y);
  view::CvImage holder;
  holder.CopyFrom(picture, view::kKeepColour);
  QImage canvas = Canvas(10, 10);
  QPainter painter(&canvas);
  holder.DrawAt(painter, 2, 3, 100, 100, 1, 2);  // from (1, 2): at most 3 x 2 pixels
  holder.DrawAt(painter, 8, 8, 5, 5, -7, 9);     // clamped to (0, 3): one row
  painter.end();
  // Source (1, 2) gives green 10 and red 20. Canvas (4, 4) is two columns and one row further,
  // source (3, 3), the picture's last pixel.
  EXPECT_EQ(canvas.pixel(2, 3), qRgb(20, 10, 0));
  EXPECT_EQ(canvas.pixel(4, 4), qRgb(30, 30, 0));
  EXPECT_EQ(canvas.pixel(5, 3), qRgb(1, 2, 3));
  EXPECT_EQ(canvas.pixel(2, 5), qRgb(1, 2, 3));
  EXPECT_EQ(canvas.pixel(8, 8), qRgb(30, 0, 0));
  EXPECT_EQ(canvas.pixel(8, 9), qRgb(1, 2, 3));
}

TEST(CvImageDrawStretched, WholeImageIntoTheRectangleAndBottomUpRowsFlipped) {
  view::CvImage holder;
  ASSERT_TRUE(holder.Create(2, 2, 24, 1));             // rows stored bottom-up
  holder.Image().row(0).setTo(cv::Scalar(0, 0, 200));  // stored first, shown last
  holder.Image().row(1).setTo(cv::Scalar(0, 100, 0));
  QImage canvas = Canvas(10, 10);
  QPainter painter(&canvas);
  holder.DrawStretched(painter, 2, 2, 4, 6);
  painter.end();
  // Each source pixel becomes 2 wide and 3 high, so the rectangle covers columns 2 to 5 and rows 2
  // to 7. The upper three rows show stored row 1, the lower three stored row 0.
  EXPECT_EQ(canvas.pixel(2, 2), qRgb(0, 100, 0));
  EXPECT_EQ(canvas.pixel(5, 7), qRgb(200, 0, 0));
  EXPECT_EQ(canvas.pixel(6, 7), qRgb(1, 2, 3));
  EXPECT_EQ(canvas.pixel(5, 8), qRgb(1, 2, 3));
}
