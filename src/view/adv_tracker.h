#pragma once
#include <QString>
#include <array>
#include <optional>

#include "view/cv_image.h"
#include "view/view_fit.h"
#include "view/view_types.h"

class QPainter;

namespace view {

class CanvasHost;

// The selection frame on the canvas: four corners with eight handles, moved and reshaped with
// the left button, showing its own OK ("确定") and Cancel ("取消") labels after a short click.
// In region mode the corners always form an upright rectangle; otherwise each corner moves on
// its own (a quadrilateral for the perspective crop). A tracker holding a seal image can be
// moved but not reshaped. Canvas coordinates; rectangles have right/bottom one past the edge.
class CAdvTracker {
 public:
  // Corner order: top-left, bottom-left, top-right, bottom-right.
  enum Corner { kTopLeft = 0, kBottomLeft = 1, kTopRight = 2, kBottomRight = 3 };
  static constexpr int kHitNone = -1;
  static constexpr int kHitButton = -2;  // the OK or Cancel label was clicked
  static constexpr int kHitInside = 8;   // handles are 0..7, clockwise from the top-left

  CAdvTracker();
  virtual ~CAdvTracker();
  CAdvTracker(const CAdvTracker&) = delete;
  CAdvTracker& operator=(const CAdvTracker&) = delete;

  // Lines between the corners (green, 2 px), the seal stretched over the box, and the labels
  // when shown. Returns 1 (0 would mean nothing could be drawn).
  virtual int Draw(QPainter& painter, double scale);
  // Inverts a 7 x 7 square at each handle, its top-left 4 px up and left of the handle point.
  void DrawHandles(QPainter& painter, double scale) const;

  // Which part of the tracker (x, y) is on: -2 a shown label (posts MSG_TRACKER_OK or
  // MSG_TRACKER_CANCEL through host), 0..7 a handle within 3 px, 8 inside, -1 outside. The
  // result is kept as the hit code that TrackMouse acts on.
  int HitTest(CanvasHost* host, int x, int y);
  // Moves or reshapes by the mouse step q -> p while the host holds the capture.
  void TrackMouse(CanvasHost* host, CanvasPoint p, CanvasPoint q);
  void DragHandle(int handle, int x, int y, int dx, int dy, CanvasHost* host);
  // Stores r (normalised) and asks the host to repaint the old and the new box.
  void SetTrackerRect(const ViewRect& r, CanvasHost* host);

  // Whether every corner moved by (dx, dy) stays in the bounds (right/bottom exclusive).
  bool CornersInside(int dx, int dy) const;
  bool InBounds(int x, int y) const;
  // On the inner side of all four edges (points on an edge count as inside).
  bool InsideQuad(int x, int y) const;
  // Shifts the tracker back onto the page rectangle when its corners stick out; the page
  // rectangle becomes the bounds that moves are kept in.
  void ClampIntoPage(const ViewRect& page);

  void SetSealImage(const CvImage& image);
  // The held seal image, or null.
  const CvImage* SealImage() const;

  // Initial box: corners at the rectangle's four corners.
  void SetBox(const ViewRect& box);
  // Corners in the order of Corners() (top-left, bottom-left, top-right, bottom-right); the box
  // follows them.
  void SetCorners(const std::array<CanvasPoint, 4>& corners);
  CanvasPoint HandlePoint(int handle) const;

  const ViewRect& Rect() const { return rect_; }
  const std::array<CanvasPoint, 4>& Corners() const { return corners_; }
  const ViewRect& Bounds() const { return bounds_; }
  int HitCode() const { return hitCode_; }
  bool ButtonsShown() const { return buttonsShown_; }
  void SetButtonsShown(bool shown) { buttonsShown_ = shown; }
  bool RegionMode() const { return regionFlag_; }
  void SetRegionMode(bool region) { regionFlag_ = region; }
  // The label areas as of the last Draw.
  const ViewRect& OkRect() const { return okRect_; }
  const ViewRect& CancelRect() const { return cancelRect_; }

  // The view to go back to when the tracker is cancelled (the corner adjustment zooms the page
  // to fit the window), if any.
  const std::optional<ViewSnapshot>& ViewToRestore() const { return viewToRestore_; }
  void SetViewToRestore(const ViewSnapshot& view) { viewToRestore_ = view; }
  // Shown in the status line instead of the scale while the tracker lasts; empty for none.
  const QString& Notice() const { return notice_; }
  void SetNotice(const QString& notice) { notice_ = notice; }

 private:
  void RecomputeRectFromCorners();
  void MoveCorners(int dx, int dy);
  // Quadrilateral mode, handles 1, 3, 5, 7: the edge moves along its normal until it passes
  // (x, y) less the grab offset; refused when a corner would leave the bounds or a convex frame
  // would stop being convex or turn inside out.
  void MoveEdge(int handle, int x, int y);
  // Signed distance of (x, y) from the line of the edge whose middle is `handle`, along the
  // edge's outward normal; 0 for a corner handle.
  double EdgeDistance(int handle, int x, int y) const;

  ViewRect rect_;
  std::array<CanvasPoint, 4> corners_{};
  int hitCode_ = kHitNone;
  CvImage seal_;
  ViewRect bounds_;
  ViewRect okRect_;
  ViewRect cancelRect_;
  bool buttonsShown_ = false;
  bool regionFlag_ = false;
  double grabOffset_ = 0;  // EdgeDistance of the press that grabbed an edge handle
  std::optional<ViewSnapshot> viewToRestore_;
  QString notice_;
};

// Swaps left/right and top/bottom only when the rectangle is inverted in both directions.
ViewRect NormalisedRect(const ViewRect& r);
// r grown by `by` pixels on every side, as a QRect-compatible (x, y, w, h) for invalidation.
ViewRect GrownRect(const ViewRect& r, int by);

}  // namespace view
