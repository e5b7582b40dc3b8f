// Painting of the tracker: frame lines, seal, labels and handles.
#include <QFontMetrics>
#include <QPainter>

#include "view/adv_tracker.h"

namespace view {

namespace {

const QColor kFrameColour(0, 159, 60);
constexpr int kFrameWidth = 2;
constexpr int kLabelHeight = 20;  // the labels' character cell height in pixels

// The labels' face; where it is not installed the CJK faces of the system stand in.
QFont LabelFont() {
  static const QFont font = [] {
    QFont f;
    f.setFamilies({QStringLiteral("华文中宋"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("Noto Sans CJK SC")});
    // A cell (ascent + descent) of 20 pixels, not an em of 20: shrink the pixel size until
    // the line height fits.
    int size = kLabelHeight;
    f.setPixelSize(size);
    const int height = QFontMetrics(f).height();
    if (height > kLabelHeight) f.setPixelSize(std::max(1, size * kLabelHeight / height));
    return f;
  }();
  return font;
}

// Black text on a white cell with its top-left at (x, y), as a default device context draws.
void DrawLabel(QPainter& painter, int x, int y, const QString& text) {
  const QFontMetrics metrics(painter.font());
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

void InvertSquare(QPainter& painter, int left, int top) {
  painter.fillRect(QRect(left, top, 7, 7), Qt::white);
}

}  // namespace

int CAdvTracker::Draw(QPainter& painter, double scale) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(kFrameColour, kFrameWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);

  // The lines join the corners as they are (unscaled); only the seal uses the scaled box.
  const auto& c = corners_;
  auto line = [&](CanvasPoint a, CanvasPoint b) { painter.drawLine(a.x, a.y, b.x, b.y); };
  line(c[kTopLeft], c[kTopRight]);
  line(c[kTopLeft], c[kBottomLeft]);
  line(c[kBottomRight], c[kTopRight]);
  line(c[kBottomRight], c[kBottomLeft]);

  if (seal_.HasImage()) {
    const ViewRect box{static_cast<int>(rect_.left * scale), static_cast<int>(rect_.top * scale),
                       static_cast<int>(rect_.right * scale + 1),
                       static_cast<int>(rect_.bottom * scale + 1)};
    seal_.CurrentView = box;
    const PagePlacementRect placement{box.left, box.top, box.Width(), box.Height()};
    seal_.DrawScaled(painter, &placement, 0);
  }

  // Labels centred under the bottom edge's middle, 20 px above its higher end.
  const int cx = (c[kBottomRight].x + c[kBottomLeft].x) / 2;
  const int cy = std::min(c[kBottomLeft].y, c[kBottomRight].y) - 20;
  okRect_ = ViewRect{cx - 40, cy - 10, cx - 5, cy + 10};
  cancelRect_ = ViewRect{cx + 5, cy - 10, cx + 40, cy + 10};
  if (buttonsShown_) {
    painter.setFont(LabelFont());
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    DrawLabel(painter, okRect_.left + 2, okRect_.top + 2, QStringLiteral("确定"));
    DrawLabel(painter, cancelRect_.left + 2, cancelRect_.top + 2, QStringLiteral("取消"));
  }
  painter.restore();
  return 1;
}

void CAdvTracker::DrawHandles(QPainter& painter, double scale) const {
  painter.save();
  // Difference with white turns every colour into its inverse; drawing twice restores it.
  painter.setCompositionMode(QPainter::CompositionMode_Difference);
  for (int handle = 0; handle < 8; ++handle) {
    const CanvasPoint p = HandlePoint(handle);
    InvertSquare(painter, static_cast<int>(p.x * scale) - 4, static_cast<int>(p.y * scale) - 4);
  }
  painter.restore();
}

}  // namespace view
