/*
 * Paints a round, magnified piece of the page beside the pointer. LoupeShown decides from the
 * tracker and the mouse capture, LoupeRect places the box, and DrawLoupe layers background, page,
 * tracker frame, cross and rim; DrawLoupe does not ask LoupeShown itself. Page pixels and frame
 * lines use the same mapping, the loupe's centre plus kLoupeZoom times the distance from the
 * pointer, which keeps them aligned.
 */
#include "view/tracker_loupe.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/mat_image.h"
#include "view/view.h"

namespace view {

namespace {

constexpr int kLoupeGap = 24;  // canvas pixels between the pointer and the loupe's edge
const QColor kFrameColour(0, 159, 60);
const QColor kOutside(160, 160, 160);  // the canvas's own background

// The part of the page under the canvas rectangle [x0, x1) x [y0, y1), drawn into `target`
// (loupe coordinates of the same rectangle).
void DrawPagePart(QPainter& painter, const cv::Mat& picture, int origin, const ViewRect& view,
                  int scroll, double x0, double y0, double x1, double y1, CanvasPoint centre,
                  CanvasPoint pointer) {
  // Picture pixels per canvas pixel. DrawLoupe has already turned away an empty view, which would
  // mean a division by zero here.
  const double sx = static_cast<double>(picture.cols) / view.Width();
  const double sy = static_cast<double>(picture.rows) / view.Height();
  // Rounds outwards so that partly covered pixels are included. With view.left 100, sx 2.5 and the
  // pointer at x = 132, the canvas span 110.67 to 153.33 becomes columns 26 up to, not including,
  // 134.
  const int px0 = std::max(0, static_cast<int>(std::floor((x0 - view.left) * sx)));
  const int px1 = std::min(picture.cols, static_cast<int>(std::ceil((x1 - view.left) * sx)));
  const int py0 = std::max(0, static_cast<int>(std::floor((y0 - view.top + scroll) * sy)));
  const int py1 =
      std::min(picture.rows, static_cast<int>(std::ceil((y1 - view.top + scroll) * sy)));
  // The pointer is too far off the page to show any of it, so the background stays.
  if (px1 <= px0 || py1 <= py0) return;
  // With rows stored bottom-up, shown rows 100 to 150 of 1000 begin at stored row 850; the flip
  // below puts them in order.
  const int firstRow = origin ? picture.rows - py1 : py0;
  QImage part = MatToQImage(picture(cv::Rect(px0, firstRow, px1 - px0, py1 - py0)).clone());
  if (part.isNull()) return;
  if (origin) part = part.mirrored(false, true);
  // The page pixels' rectangle back on the canvas, then into the loupe.
  auto loupeX = [&](double pageX) {
    return centre.x + kLoupeZoom * (view.left + pageX / sx - pointer.x);
  };
  auto loupeY = [&](double pageY) {
    return centre.y + kLoupeZoom * (view.top - scroll + pageY / sy - pointer.y);
  };
  // The target comes from the rounded pixel edges, not from x0 and y0, so the widened part is not
  // shifted; what sticks out is cut by the caller's clip.
  painter.drawImage(QRectF(QPointF(loupeX(px0), loupeY(py0)), QPointF(loupeX(px1), loupeY(py1))),
                    part);
}

}  // namespace

bool LoupeShown(const AppState& state) {
  const CAdvTracker* tracker = state.ActiveTracker.get();
  if (!tracker || tracker->RegionMode() || tracker->SealImage()) return false;
  if (!state.Host || !state.Host->HasCapture()) return false;
  return tracker->HitCode() >= 0 && tracker->HitCode() < 8;
}

QRect LoupeRect(CanvasPoint pointer, const QRect& client) {
  const int size = 2 * kLoupeRadius;
  int left = pointer.x + kLoupeGap;
  int top = pointer.y - kLoupeGap - size;
  // Each axis changes side on its own. On a client ending at x = 799, a pointer at 700 would need
  // 724 + 128 = 852, so the box starts at 548 instead.
  if (left + size > client.right()) left = pointer.x - kLoupeGap - size;
  // The rulers' strip counts as out of bounds: a pointer at y = 150 would give -2, so the box goes
  // below, at 174.
  if (top < client.top() + kRulerTop) top = pointer.y + kLoupeGap;
  return QRect(left, top, size, size);
}

void DrawLoupe(QPainter& painter, const AppState& state, const cv::Mat& picture, int origin,
               const ViewRect& view, int scroll) {
  const CAdvTracker* tracker = state.ActiveTracker.get();
  if (!tracker || !state.Host || view.Width() <= 0 || view.Height() <= 0) return;
  const CanvasPoint pointer = state.MousePrevious;
  const QRect box = LoupeRect(pointer, state.Host->ClientRect());
  const CanvasPoint centre{box.center().x(), box.center().y()};
  // About 21.3 canvas pixels on each side of the pointer fill the loupe.
  const double half = static_cast<double>(kLoupeRadius) / kLoupeZoom;

  painter.save();
  QPainterPath circle;
  circle.addEllipse(QRectF(box));
  painter.setClipPath(circle);
  painter.fillRect(box, kOutside);
  if (!picture.empty()) {
    DrawPagePart(painter, picture, origin, view, scroll, pointer.x - half, pointer.y - half,
                 pointer.x + half, pointer.y + half, centre, pointer);
  }
  // The frame's lines and a cross at the pointer, in loupe coordinates.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(kFrameColour, 2));
  const auto& c = tracker->Corners();
  auto toLoupe = [&](CanvasPoint p) {
    return QPointF(centre.x + kLoupeZoom * (p.x - pointer.x),
                   centre.y + kLoupeZoom * (p.y - pointer.y));
  };
  // Listed in order around the outline, so that joining each corner to the next draws the sides
  // and not the diagonals.
  const CanvasPoint ring[4] = {c[CAdvTracker::kTopLeft], c[CAdvTracker::kTopRight],
                               c[CAdvTracker::kBottomRight], c[CAdvTracker::kBottomLeft]};
  for (int i = 0; i < 4; ++i) painter.drawLine(toLoupe(ring[i]), toLoupe(ring[(i + 1) % 4]));
  painter.setPen(QPen(Qt::red, 1));
  painter.drawLine(QPointF(centre.x - 8, centre.y), QPointF(centre.x + 8, centre.y));
  painter.drawLine(QPointF(centre.x, centre.y - 8), QPointF(centre.x, centre.y + 8));
  painter.setClipping(false);
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::NoBrush);
  // Drawn with the clip off; the inset of 1 keeps the outer half of the 2-pixel pen inside the
  // box.
  painter.drawEllipse(QRectF(box).adjusted(1, 1, -1, -1));
  painter.restore();
}

}  // namespace view
