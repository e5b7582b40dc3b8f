// The A4 rulers along the top and the left of the page frame.
#include <QPainter>

#include "view/view.h"

namespace view {

namespace {

// GDI-style primitives: a rectangle covers left..right-1 x top..bottom-1 (outline with the
// pen, inside with the brush); a line includes its start and excludes its end point.
void FrameRect(QPainter& painter, int left, int top, int right, int bottom) {
  painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void VerticalTick(QPainter& painter, int x, int top, int endY) {
  if (endY > top) painter.drawLine(x, top, x, endY - 1);
}

void HorizontalTick(QPainter& painter, int y, int left, int endX) {
  if (endX > left) painter.drawLine(left, y, endX - 1, y);
}

// Horizontal ruler: the tick's bottom end (exclusive) for tick index i.
int TopTickEnd(bool maximised, int i) {
  if (maximised) {  // one tick per centimetre, i = 0..21
    if (i % 10 == 0) return 53;
    if (i % 5 == 0) return 45;
    return 40;
  }
  // one tick per half centimetre, i = 0..42
  if (i % 20 == 0) return 53;
  if (i % 10 == 0) return 50;
  if (i % 2 == 0) return 45;
  return 40;
}

// Vertical ruler: the tick's right end (exclusive) for half-centimetre tick n.
int LeftTickEnd(bool maximised, int x0, int n) {
  if (n % 20 == 0) return maximised ? x0 : x0 - 5;
  if (n % 10 == 0) return x0 - 5;
  if (n % 2 == 0) return x0 - 10;
  return x0 - 15;
}

}  // namespace

void DrawRuler(QPainter& painter, AppState& state, int clientWidth, bool maximised,
               double zoomPercent, int scroll) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double ratio = zoomPercent / 100.0;
  const int pageWidth = static_cast<int>(kA4WidthPx * ratio);
  const int pageHeight = static_cast<int>(kA4HeightPx * ratio);
  // Centred at 100 % whatever the zoom: zooming grows the frame to the right.
  const int x0 = static_cast<int>((clientWidth - kA4WidthPx) / 2);

  // Horizontal ruler, centimetre step h.
  const double h = pageWidth / 21.0;
  FrameRect(painter, x0, kRulerTop, x0 + pageWidth + 2, maximised ? 52 : 53);
  if (maximised) {
    for (int i = 0; i <= 21; ++i)
      VerticalTick(painter, static_cast<int>(i * h + x0), kRulerTop, TopTickEnd(true, i));
  } else {
    for (int c = 0; c <= 42; ++c)
      VerticalTick(painter, static_cast<int>(c * 0.5 * h + x0), kRulerTop, TopTickEnd(false, c));
  }

  // Vertical ruler: v pixels per centimetre; the centimetres scrolled out of view shorten it
  // by two ticks each, the ticks themselves always start at y 54.
  const double v = pageHeight / 29.7;
  const int first = pageHeight > 0 ? scroll * 30 / pageHeight : 0;
  FrameRect(painter, x0 - 21, 54, x0 - 3, 54 + pageHeight);
  for (int n = 0; first + n / 2 < 30; ++n)
    HorizontalTick(painter, static_cast<int>(n * 0.5 * v + 54), x0 - 20,
                   LeftTickEnd(maximised, x0, n));

  state.Ruler = CanvasPoint{x0, kPageOriginY};
  painter.restore();
}

}  // namespace view
