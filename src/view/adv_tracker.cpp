#include "view/adv_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "resources/window_messages.h"
#include "view/canvas_host.h"

namespace view {

namespace {

constexpr int kGrabDistance = 3;  // a handle is grabbed within this many pixels on both axes

bool Contains(const ViewRect& r, int x, int y) {  // left/top inclusive, right/bottom exclusive
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

CanvasPoint Midpoint(CanvasPoint a, CanvasPoint b) {
  return CanvasPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Signed comparison of p against the line through a and b (a != b), in exact integers.
// Top/bottom edges compare y at p.x; left/right edges compare x at p.y.
// Returns p.y - yLine scaled by |b.x - a.x| (sign only matters).
int64_t YAgainstLine(CanvasPoint a, CanvasPoint b, CanvasPoint p) {
  const int64_t run = b.x - a.x;
  const int64_t value = (int64_t{p.y} - a.y) * run - (int64_t{b.y} - a.y) * (p.x - a.x);
  return run < 0 ? -value : value;
}

int64_t XAgainstLine(CanvasPoint a, CanvasPoint b, CanvasPoint p) {
  const int64_t rise = b.y - a.y;
  const int64_t value = (int64_t{p.x} - a.x) * rise - (int64_t{b.x} - a.x) * (p.y - a.y);
  return rise < 0 ? -value : value;
}

}  // namespace

ViewRect NormalisedRect(const ViewRect& r) {
  if (r.right < r.left && r.bottom < r.top) return ViewRect{r.right, r.bottom, r.left, r.top};
  return r;
}

ViewRect GrownRect(const ViewRect& r, int by) {
  return ViewRect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

CAdvTracker::CAdvTracker() = default;

CAdvTracker::~CAdvTracker() {
  seal_.Release();
  regionFlag_ = false;
}

void CAdvTracker::SetBox(const ViewRect& box) {
  rect_ = box;
  corners_[kTopLeft] = {box.left, box.top};
  corners_[kBottomLeft] = {box.left, box.bottom};
  corners_[kTopRight] = {box.right, box.top};
  corners_[kBottomRight] = {box.right, box.bottom};
}

CanvasPoint CAdvTracker::HandlePoint(int handle) const {
  const auto& c = corners_;
  switch (handle) {
    case 0:
      return c[kTopLeft];
    case 1:
      return Midpoint(c[kTopLeft], c[kTopRight]);
    case 2:
      return c[kTopRight];
    case 3:
      return Midpoint(c[kTopRight], c[kBottomRight]);
    case 4:
      return c[kBottomRight];
    case 5:
      return Midpoint(c[kBottomRight], c[kBottomLeft]);
    case 6:
      return c[kBottomLeft];
    case 7:
      return Midpoint(c[kBottomLeft], c[kTopLeft]);
    default:
      return CanvasPoint{};
  }
}

int CAdvTracker::HitTest(CanvasHost* host, int x, int y) {
  if (buttonsShown_) {
    if (Contains(okRect_, x, y) || Contains(cancelRect_, x, y)) {
      if (host) host->PostMessage(Contains(okRect_, x, y) ? MSG_TRACKER_OK : MSG_TRACKER_CANCEL);
      return hitCode_ = kHitButton;
    }
  }
  grabOffset_ = 0;
  for (int handle = 0; handle < 8; ++handle) {
    const CanvasPoint p = HandlePoint(handle);
    if (std::abs(x - p.x) <= kGrabDistance && std::abs(y - p.y) <= kGrabDistance) {
      // An edge follows the pointer as it was grabbed, not with a jump onto the pointer.
      if (!regionFlag_) grabOffset_ = EdgeDistance(handle, x, y);
      return hitCode_ = handle;
    }
  }
  const ViewRect box = NormalisedRect(rect_);
  if (x < box.left || x > box.right || y < box.top || y > box.bottom) return hitCode_ = kHitNone;
  return hitCode_ = kHitInside;
}

void CAdvTracker::TrackMouse(CanvasHost* host, CanvasPoint p, CanvasPoint q) {
  if (!host || !host->HasCapture()) return;
  const int dx = p.x - q.x;
  const int dy = p.y - q.y;
  if (hitCode_ == kHitInside) {
    // A quadrilateral (crop, seal) must stay on the page as a whole; a region is free.
    if (!regionFlag_ && !(CornersInside(dx, dy) && InsideQuad(p.x, p.y))) return;
    MoveCorners(dx, dy);
    SetTrackerRect(ViewRect{rect_.left + dx, rect_.top + dy, rect_.right + dx, rect_.bottom + dy},
                   host);
  } else if (hitCode_ >= 0 && hitCode_ < 8) {
    if (InBounds(p.x, p.y)) DragHandle(hitCode_, p.x, p.y, dx, dy, host);
  }
}

void CAdvTracker::DragHandle(int handle, int x, int y, int dx, int dy, CanvasHost* host) {
  if (seal_.HasImage()) return;  // a seal keeps its shape
  auto& c = corners_;
  if (regionFlag_) {
    int l = rect_.left, t = rect_.top, r = rect_.right, b = rect_.bottom;
    // clang-format off
    switch (handle) {
      case 0: if (x < r && y < b) { l = x; t = y; } break;
      case 1: if (y < b) t = y; break;
      case 2: if (l < x && y < b) { r = x; t = y; } break;
      case 3: if (l < x) r = x; break;
      case 4: if (l < x && t < y) { r = x; b = y; } break;
      case 5: if (t < y) b = y; break;
      case 6: if (x < r && t < y) { l = x; b = y; } break;
      case 7: if (x < r) l = x; break;
      default: return;
    }
    // clang-format on
    // The corners follow the new box; the box itself goes through SetTrackerRect so that the
    // old one is repainted away.
    const ViewRect box{l, t, r, b};
    const ViewRect old = rect_;
    SetBox(box);
    rect_ = old;
    SetTrackerRect(box, host);
    return;
  }
  const int l = std::min(c[kTopLeft].x, c[kBottomLeft].x);
  const int t = std::min(c[kTopLeft].y, c[kTopRight].y);
  const int r = std::max(c[kTopRight].x, c[kBottomRight].x);
  const int b = std::max(c[kBottomLeft].y, c[kBottomRight].y);
  (void)dx;
  (void)dy;
  // clang-format off
  switch (handle) {
    case 0: if (x < r && y < b) c[kTopLeft] = {x, y}; break;
    case 1: case 3: case 5: case 7: MoveEdge(handle, x, y); break;
    case 2: if (l < x && y < b) c[kTopRight] = {x, y}; break;
    case 4: if (l < x && t < y) c[kBottomRight] = {x, y}; break;
    case 6: if (x < r && t < y) c[kBottomLeft] = {x, y}; break;
    default: return;
  }
  // clang-format on
  SetTrackerRect(
      ViewRect{std::min(c[kTopLeft].x, c[kBottomLeft].x), std::min(c[kTopLeft].y, c[kTopRight].y),
               std::max(c[kTopRight].x, c[kBottomRight].x),
               std::max(c[kBottomLeft].y, c[kBottomRight].y)},
      host);
}

namespace {

// The corners (indices into the corner array) at the ends of the edge whose middle is `handle`
// (1, 3, 5, 7), and the corner opposite, which lies on the inner side.
struct EdgeEnds {
  int a, b, inner;
};
EdgeEnds EdgeOf(int handle) {
  using T = CAdvTracker;
  switch (handle) {
    case 1:
      return {T::kTopLeft, T::kTopRight, T::kBottomLeft};
    case 3:
      return {T::kTopRight, T::kBottomRight, T::kTopLeft};
    case 5:
      return {T::kBottomRight, T::kBottomLeft, T::kTopLeft};
    default:
      return {T::kBottomLeft, T::kTopLeft, T::kTopRight};
  }
}

// The way the corners, taken in turn around the frame, turn at every corner: 1 or -1 when all
// turn alike (a convex frame, one way round or the other), 0 otherwise.
int FrameTurn(const std::array<CanvasPoint, 4>& c) {
  const CanvasPoint ring[4] = {c[CAdvTracker::kTopLeft], c[CAdvTracker::kTopRight],
                               c[CAdvTracker::kBottomRight], c[CAdvTracker::kBottomLeft]};
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const CanvasPoint p = ring[i], q = ring[(i + 1) % 4], r = ring[(i + 2) % 4];
    const int64_t z = int64_t{q.x - p.x} * (r.y - q.y) - int64_t{q.y - p.y} * (r.x - q.x);
    if (z == 0) return 0;
    const int s = z > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return 0;
    sign = s;
  }
  return sign;
}

struct Normal {
  double x = 0, y = 0;
};

// Unit normal of the edge a -> b pointing away from `inner` (a corner on the frame's inside);
// zero for an edge of no length.
Normal OutwardNormal(CanvasPoint a, CanvasPoint b, CanvasPoint inner) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double length = std::hypot(ex, ey);
  if (length == 0) return Normal{};
  Normal n{-ey / length, ex / length};
  if ((inner.x - a.x) * n.x + (inner.y - a.y) * n.y > 0) n = Normal{-n.x, -n.y};
  return n;
}

}  // namespace

double CAdvTracker::EdgeDistance(int handle, int x, int y) const {
  if (handle != 1 && handle != 3 && handle != 5 && handle != 7) return 0;
  const EdgeEnds e = EdgeOf(handle);
  const Normal n = OutwardNormal(corners_[e.a], corners_[e.b], corners_[e.inner]);
  return (x - corners_[e.a].x) * n.x + (y - corners_[e.a].y) * n.y;
}

void CAdvTracker::MoveEdge(int handle, int x, int y) {
  const EdgeEnds e = EdgeOf(handle);
  const CanvasPoint a = corners_[e.a], b = corners_[e.b];
  const Normal n = OutwardNormal(a, b, corners_[e.inner]);
  const double distance = EdgeDistance(handle, x, y) - grabOffset_;
  const int mx = static_cast<int>(std::lround(distance * n.x));
  const int my = static_cast<int>(std::lround(distance * n.y));
  if (mx == 0 && my == 0) return;
  std::array<CanvasPoint, 4> moved = corners_;
  moved[e.a] = CanvasPoint{a.x + mx, a.y + my};
  moved[e.b] = CanvasPoint{b.x + mx, b.y + my};
  if (!Contains(bounds_, moved[e.a].x, moved[e.a].y) ||
      !Contains(bounds_, moved[e.b].x, moved[e.b].y) ||
      (FrameTurn(corners_) != 0 && FrameTurn(moved) != FrameTurn(corners_))) {
    return;
  }
  corners_ = moved;
}

void CAdvTracker::SetCorners(const std::array<CanvasPoint, 4>& corners) {
  corners_ = corners;
  RecomputeRectFromCorners();
}

void CAdvTracker::SetTrackerRect(const ViewRect& r, CanvasHost* host) {
  InvalidateRect(host, GrownRect(rect_, 5), false);
  rect_ = NormalisedRect(r);
  InvalidateRect(host, GrownRect(rect_, 4), false);
}

bool CAdvTracker::CornersInside(int dx, int dy) const {
  return std::all_of(corners_.begin(), corners_.end(),
                     [&](CanvasPoint c) { return Contains(bounds_, c.x + dx, c.y + dy); });
}

bool CAdvTracker::InBounds(int x, int y) const { return Contains(bounds_, x, y); }

bool CAdvTracker::InsideQuad(int x, int y) const {
  const auto& c = corners_;
  const CanvasPoint p{x, y};
  // Each edge as the line through its corners; a vertical top or bottom edge (or horizontal
  // side edge) has no above/below (left/right) and does not restrict.
  auto notAbove = [&](CanvasPoint a, CanvasPoint b) {
    return a.x == b.x ? true : YAgainstLine(a, b, p) >= 0;
  };
  auto notBelow = [&](CanvasPoint a, CanvasPoint b) {
    return a.x == b.x ? true : YAgainstLine(a, b, p) <= 0;
  };
  auto notRightOf = [&](CanvasPoint a, CanvasPoint b) {
    return a.y == b.y ? true : XAgainstLine(a, b, p) <= 0;
  };
  auto notLeftOf = [&](CanvasPoint a, CanvasPoint b) {
    return a.y == b.y ? true : XAgainstLine(a, b, p) >= 0;
  };
  return notAbove(c[kTopLeft], c[kTopRight]) && notRightOf(c[kTopRight], c[kBottomRight]) &&
         notBelow(c[kBottomLeft], c[kBottomRight]) && notLeftOf(c[kBottomLeft], c[kTopLeft]);
}

void CAdvTracker::MoveCorners(int dx, int dy) {
  for (auto& c : corners_) {
    c.x += dx;
    c.y += dy;
  }
}

void CAdvTracker::RecomputeRectFromCorners() {
  const auto& c = corners_;
  rect_ = ViewRect{
      std::min(c[kTopLeft].x, c[kBottomLeft].x), std::min(c[kTopLeft].y, c[kTopRight].y),
      std::max(c[kTopRight].x, c[kBottomRight].x), std::max(c[kBottomLeft].y, c[kBottomRight].y)};
}

void CAdvTracker::ClampIntoPage(const ViewRect& page) {
  bounds_ = page;
  const auto& c = corners_;
  if (Contains(page, c[kBottomRight].x, c[kBottomRight].y)) return;
  const int dx = page.right - c[kBottomRight].x;
  const int dy = page.bottom - c[kBottomRight].y;
  MoveCorners(dx, dy < 0 ? dy : 0);
  RecomputeRectFromCorners();
  if (!Contains(page, c[kTopRight].x, c[kTopRight].y)) {
    MoveCorners(page.right - c[kTopRight].x, 0);
    RecomputeRectFromCorners();
  }
  if (!Contains(page, c[kBottomLeft].x, c[kBottomLeft].y)) {
    // Measured from the bottom-right corner, as the frame's lowest right point.
    MoveCorners(0, page.bottom - c[kBottomRight].y);
    RecomputeRectFromCorners();
  }
}

void CAdvTracker::SetSealImage(const CvImage& image) {
  seal_.Release();
  seal_.CopyFrom(image, kKeepColour);
}

const CvImage* CAdvTracker::SealImage() const { return seal_.HasImage() ? &seal_ : nullptr; }

}  // namespace view
