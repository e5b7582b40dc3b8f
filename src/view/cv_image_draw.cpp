// CvImage's painting: unscaled, scaled into the view rectangle, stretched.
#include <QPainter>
#include <algorithm>

#include "view/cv_image.h"
#include "view/mat_image.h"
#include "view/scaled_draw.h"

namespace view {

// Paints part of the picture without scaling, its top-left corner at (x, y).
void CvImage::DrawAt(QPainter& painter, int x, int y, int width, int height, int fromX,
                     int fromY) const {
  if (!HasImage() || image_.depth() != CV_8U) return;
  // (fromX, fromY) is a pixel of the picture as shown (top row first), clamped into it.
  fromX = std::clamp(fromX, 0, Width() - 1);
  fromY = std::clamp(fromY, 0, Height() - 1);
  // The part is cut at the picture's edge: with a Width() of 100, fromX 90 and width 50 leave 10
  // columns.
  const int drawnWidth = std::max(0, std::min(width, Width() - fromX));
  const int drawnHeight = std::max(0, std::min(height, Height() - fromY));
  if (drawnWidth == 0 || drawnHeight == 0) return;
  QImage picture = MatToQImage(image_);
  if (picture.isNull()) return;
  // The flip has to come before drawing, because the source rectangle counts rows from the top as
  // shown.
  if (origin_ != 0) picture = picture.mirrored(false, true);
  painter.drawImage(QPoint(x, y), picture, QRect(fromX, fromY, drawnWidth, drawnHeight));
}

void CvImage::DrawScaled(QPainter& painter, const PagePlacementRect* placement, int scroll) const {
  if (!placement || !HasImage()) return;
  // The destination is CurrentView; the placement gives only its height, which turns scroll into
  // image rows.
  DrawMatScaled(painter, image_, origin_, Generation(), CurrentView, placement->height, scroll,
                paintCache_.get());
}

void CvImage::DrawStretched(QPainter& painter, int x, int y, int width, int height) const {
  if (!HasImage()) return;
  // Nothing is cached here, so each call scales the whole picture again.
  const QImage scaled = ScaleMatForDisplay(image_, origin_, width, height);
  if (!scaled.isNull()) painter.drawImage(QPoint(x, y), scaled);
}

}  // namespace view
