/*
 * Checks the conversions between OpenCV matrices and Qt images in both directions. Towards Qt,
 * one- and three-channel 8-bit pixels are shared without copying, so the tests compare buffer
 * addresses and row strides as well as colours, while four-channel pixels are copied. Towards
 * OpenCV the result owns its pixels. Empty or unsupported input gives a null image, and a null
 * image gives an empty matrix.
 */
#include "view/mat_image.h"

#include <gtest/gtest.h>

#include <QPainter>

TEST(MatToQImage, SharesTheBufferOfGreyAndColourImages) {
  struct Case {
    int type;
    QImage::Format format;
  };
  for (const Case& c :
       {Case{CV_8UC1, QImage::Format_Grayscale8}, Case{CV_8UC3, QImage::Format_BGR888}}) {
    // QImage pads its own rows to four bytes, so sharing these works only if the matrix's stride
    // is handed over.
    cv::Mat mat(3, 5, c.type, cv::Scalar::all(40));  // 5 and 15 bytes: unpadded rows
    QImage image = view::MatToQImage(mat);
    ASSERT_EQ(image.format(), c.format);
    EXPECT_EQ(image.constBits(), mat.data);
    EXPECT_EQ(image.bytesPerLine(), static_cast<qsizetype>(mat.step[0]));

    // Writes into the Mat show through; the QImage keeps the pixels alive on its own.
    mat(cv::Rect(0, 2, 1, 1)).setTo(cv::Scalar::all(200));
    EXPECT_EQ(qRed(image.pixel(0, 2)), 200);
    // The address is saved first because release() clears the data pointer.
    const uchar* shared = mat.data;
    mat.release();
    EXPECT_EQ(qRed(image.pixel(0, 2)), 200);

    // Writing into the QImage detaches: the buffer the Mat had is not written.
    QImage copy = image;
    // The image still holds the old buffer here, so the new copy cannot land on the same address
    // by chance.
    copy.setPixel(0, 0, qRgb(1, 1, 1));
    EXPECT_NE(copy.constBits(), shared);
    EXPECT_EQ(qRed(image.pixel(0, 0)), 40);
  }
}

TEST(MatToQImage, ChannelOrderAndOpaqueFourthByte) {
  cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));  // blue 10, green 20, red 30
  EXPECT_EQ(view::MatToQImage(bgr).pixel(0, 0), qRgb(30, 20, 10));

  cv::Mat bgra(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 0));  // fourth byte 0 is not "transparent"
  const QImage image = view::MatToQImage(bgra);
  ASSERT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_NE(image.constBits(), bgra.data);  // copied
  EXPECT_EQ(image.pixel(1, 1), qRgb(30, 20, 10));
  QImage canvas(2, 2, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  // Painting over white tests opacity: a fourth byte of 0 taken as alpha would let the white show.
  QPainter(&canvas).drawImage(0, 0, image);
  EXPECT_EQ(canvas.pixel(0, 0), qRgb(30, 20, 10));

  EXPECT_TRUE(view::MatToQImage(cv::Mat()).isNull());
  EXPECT_TRUE(view::MatToQImage(cv::Mat(2, 2, CV_16UC1)).isNull());
  EXPECT_TRUE(view::MatToQImage(cv::Mat(2, 2, CV_8UC2)).isNull());
}

TEST(MatToQImage, RegionOfInterestKeepsItsStride) {
  cv::Mat big(10, 10, CV_8UC3, cv::Scalar(0, 0, 0));
  big(cv::Rect(3, 4, 1, 1)).setTo(cv::Scalar(0, 0, 255));
  // The region's rows hold 15 bytes but lie 30 apart, as in the full matrix. Pixel (3, 4) there is
  // (1, 2) here; a stride taken from the width would miss it.
  const QImage image = view::MatToQImage(big(cv::Rect(2, 2, 5, 5)));
  EXPECT_EQ(image.width(), 5);
  EXPECT_EQ(image.pixel(1, 2), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(QImageToMat, CopiesIntoTheMatchingChannelCount) {
  QImage colour(3, 2, QImage::Format_RGB32);
  colour.fill(qRgb(30, 20, 10));
  cv::Mat mat = view::QImageToMat(colour);
  ASSERT_EQ(mat.type(), CV_8UC3);
  // at() takes row then column, so this is the pixel at x 2, y 1, in blue, green, red order.
  EXPECT_EQ(mat.at<cv::Vec3b>(1, 2), cv::Vec3b(10, 20, 30));
  colour.fill(Qt::black);
  EXPECT_EQ(mat.at<cv::Vec3b>(1, 2), cv::Vec3b(10, 20, 30));  // independent copy

  QImage grey(2, 2, QImage::Format_Grayscale8);
  grey.fill(77);
  EXPECT_EQ(view::QImageToMat(grey).type(), CV_8UC1);

  QImage alpha(2, 2, QImage::Format_ARGB32);
  alpha.fill(qRgba(30, 20, 10, 128));
  const cv::Mat withAlpha = view::QImageToMat(alpha);
  ASSERT_EQ(withAlpha.type(), CV_8UC4);
  // The colours come through unscaled by the alpha of 128.
  EXPECT_EQ(withAlpha.at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 128));

  EXPECT_TRUE(view::QImageToMat(QImage()).empty());
}
