#include "view/scaled_draw.h"

#include <QPainter>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "view/mat_image.h"

namespace view {

QImage ScaleMatForDisplay(const cv::Mat& image, int origin, int width, int height) {
  if (image.empty() || image.depth() != CV_8U || width <= 0 || height <= 0) return QImage();
  cv::Mat scaled;
  if (width == image.cols && height == image.rows) {
    scaled = image;
  } else {
    // INTER_AREA averages every source pixel a destination pixel covers (no moiré on a
    // shrunken text page); INTER_NEAREST repeats pixels when the page is enlarged.
    const int interpolation = image.cols > width ? cv::INTER_AREA : cv::INTER_NEAREST;
    cv::resize(image, scaled, cv::Size(width, height), 0, 0, interpolation);
  }
  QImage result = MatToQImageRgb32(scaled);
  if (origin != 0 && !result.isNull()) result = result.mirrored(false, true);
  return result;
}

void DrawMatScaled(QPainter& painter, const cv::Mat& image, int origin, uint64_t generation,
                   const ViewRect& dest, int placementHeight, int scroll, ScaledImageCache* cache) {
  const int width = dest.Width();
  const int height = dest.Height();
  if (image.empty() || image.depth() != CV_8U || width <= 0 || height <= 0) return;

  const ScaledImageCache::Key key{image.data, image.cols, image.rows, image.type(), image.step[0],
                                  generation, origin,     width,      height};
  ScaledImageCache local;
  ScaledImageCache& entry = cache ? *cache : local;
  if (!cache || entry.key != key || entry.scaled.isNull()) {
    entry.scaled = ScaleMatForDisplay(image, origin, width, height);
    entry.key = key;
  }
  if (entry.scaled.isNull()) return;

  // First image row at the top edge: trunc(scroll * k), k = rows / placement height. In the
  // scaled copy that row starts at trunc(row * height / rows).
  int firstRow = 0;
  if (scroll != 0 && placementHeight > 0) {
    const double k = static_cast<double>(image.rows) / placementHeight;
    firstRow = static_cast<int>(scroll * k);
  }
  if (firstRow < 0) firstRow = 0;  // the scroll position never goes below 0
  if (firstRow >= image.rows) return;
  const int skipped = static_cast<int>(static_cast<int64_t>(firstRow) * height / image.rows);
  const int shown = height - skipped;
  if (shown <= 0) return;
  painter.drawImage(QRect(dest.left, dest.top, width, shown), entry.scaled,
                    QRect(0, skipped, width, shown));
}

}  // namespace view
