#pragma once
#include <QImage>
#include <opencv2/core.hpp>

namespace view {

// The one place where pixels cross between cv::Mat (8-bit, 1, 3 or 4 channels, blue-green-red
// byte order) and QImage.
//
// Ownership rule:
// - MatToQImage shares the Mat's buffer for 1 channel (Format_Grayscale8) and 3 channels
//   (Format_BGR888): the QImage keeps its own reference to the Mat, so the pixels live as long
//   as any QImage copy does, even after the Mat itself is released or reassigned. The QImage
//   is read-only: writing to it detaches into a private copy and never touches the Mat.
//   Writing into the Mat's pixels, on the other hand, shows through the QImage.
// - 4 channels are copied into Format_RGB32 with the fourth byte set to 255: the fourth byte
//   is not transparency for this program, the picture is always drawn opaque.
// - MatToQImageRgb32 and QImageToMat always copy.
// Anything else (empty, not 8-bit, 2 channels) gives a null QImage.

QImage MatToQImage(const cv::Mat& mat);

// A private copy in Format_RGB32 (opaque), the format a raster paint device blits fastest.
QImage MatToQImageRgb32(const cv::Mat& mat);

// A private copy: grey formats give 1 channel, images with transparency 4 channels (BGRA,
// not premultiplied), everything else 3 channels (BGR). Null image: empty Mat.
cv::Mat QImageToMat(const QImage& image);

}  // namespace view
