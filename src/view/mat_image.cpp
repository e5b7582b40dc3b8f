/*
 * Converts between cv::Mat and QImage, sharing pixels where both sides have the same byte layout
 * and copying them otherwise. MatToQImage wraps one- and three-channel images and passes
 * four-channel ones to MatToQImageRgb32, which fills a new QImage through a Mat laid over its
 * bits. QImageToMat first lets Qt convert to one of three formats and then clones the result.
 */
#include "view/mat_image.h"

#include <opencv2/imgproc.hpp>

namespace view {

namespace {

// The QImage's cleanup drops its reference to the Mat's buffer.
void ReleaseMatReference(void* info) { delete static_cast<cv::Mat*>(info); }

bool IsDrawable(const cv::Mat& mat) {
  return !mat.empty() && mat.depth() == CV_8U && mat.dims == 2 &&
         (mat.channels() == 1 || mat.channels() == 3 || mat.channels() == 4);
}

}  // namespace

QImage MatToQImage(const cv::Mat& mat) {
  if (!IsDrawable(mat)) return QImage();
  if (mat.channels() == 4) return MatToQImageRgb32(mat);
  const QImage::Format format =
      mat.channels() == 1 ? QImage::Format_Grayscale8 : QImage::Format_BGR888;
  // Copying the Mat header adds a reference to the buffer, not a copy of the pixels. It lives on
  // the heap because ReleaseMatReference deletes it.
  auto* reference = new cv::Mat(mat);
  return QImage(static_cast<const uchar*>(reference->data), mat.cols, mat.rows,
                static_cast<qsizetype>(mat.step[0]), format, ReleaseMatReference, reference);
}

QImage MatToQImageRgb32(const cv::Mat& mat) {
  if (!IsDrawable(mat)) return QImage();
  QImage image(mat.cols, mat.rows, QImage::Format_RGB32);
  if (image.isNull()) return image;
  // Format_RGB32 is 0xffRRGGBB in native order: bytes blue, green, red, 255 on little-endian.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 byte layout assumed little-endian");
  // The target already has the size and type that the conversions below ask for, so they write
  // into the QImage's own memory instead of allocating another buffer.
  cv::Mat target(mat.rows, mat.cols, CV_8UC4, image.bits(),
                 static_cast<size_t>(image.bytesPerLine()));
  switch (mat.channels()) {
    case 1:
      cv::cvtColor(mat, target, cv::COLOR_GRAY2BGRA);
      break;
    case 3:
      cv::cvtColor(mat, target, cv::COLOR_BGR2BGRA);
      break;
    default:
      mat.copyTo(target);
      // Seen as one row per pixel and one column per byte, a 2 x 3 image is 6 x 4 and column 3
      // holds the fourth bytes. This needs rows without padding, which 32-bit pixels give.
      target.reshape(1, mat.rows * mat.cols).col(3).setTo(255);
      break;
  }
  return image;
}

cv::Mat QImageToMat(const QImage& image) {
  if (image.isNull()) return cv::Mat();
  const bool grey = image.format() == QImage::Format_Grayscale8 ||
                    image.format() == QImage::Format_Grayscale16 ||
                    (image.format() == QImage::Format_Indexed8 && image.allGray());
  // ARGB32 (not premultiplied) and BGR888 hold blue, green, red (, alpha) bytes in memory.
  QImage::Format format = QImage::Format_BGR888;
  int type = CV_8UC3;
  if (grey) {
    format = QImage::Format_Grayscale8;
    type = CV_8UC1;
  } else if (image.hasAlphaChannel()) {
    format = QImage::Format_ARGB32;
    type = CV_8UC4;
  }
  const QImage converted = image.convertToFormat(format);
  // The Mat only borrows the pixels of `converted`, which is destroyed on return, so the clone is
  // needed.
  return cv::Mat(converted.height(), converted.width(), type,
                 const_cast<uchar*>(converted.constBits()),
                 static_cast<size_t>(converted.bytesPerLine()))
      .clone();
}

}  // namespace view
