// Rendering the turn and the perspective warp of a straightening over a chosen rectangle only.
//
// Every output pixel's sample position is computed from its own absolute coordinates, in
// fixed point (1/32 pixel, as OpenCV's warps quantise them), and handed to remap as
// fixed-point maps. So a pixel comes out the same whichever rectangle it is rendered in, and
// the turn comes out exactly as warpAffine computes it. Rows are rendered in strips; each
// strip reads only the part of its source that its samples reach (a view, never a copy).
#include <algorithm>
#include <climits>
#include <cmath>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "editing/perspective.h"

namespace editing {

namespace {

constexpr int kStripRows = 32;
constexpr int kFractionBits = 5;  // sample positions in 1/32 pixel
constexpr int kFractionMask = (1 << kFractionBits) - 1;
// warpAffine's own fixed point: positions in 1/1024 pixel, rounded to the nearest 1/32.
constexpr int kAffineBits = 10;
constexpr double kAffineScale = 1 << kAffineBits;
constexpr int kAffineRoundDelta = (1 << kAffineBits) >> (kFractionBits + 1);
// Bicubic sampling reads pixels -1 .. +2 around the whole part of a position.
constexpr int kReachBefore = 1;
constexpr int kReachAfter = 3;  // exclusive
// Whole parts further outside the source than this read only the fill value; they are pulled
// in to this distance so they fit remap's 16-bit maps.
constexpr int kOutside = 4;

struct FixedPoint {
  int x, y;  // 1/32 pixel
};

// The turn's sample positions as warpAffine computes them (inverse map): the row part and the
// column part are each rounded to 1/1024 pixel, then the sum to 1/32.
struct TurnMap {
  cv::Matx23d m;
  FixedPoint operator()(int x, int y) const {
    const int rowX = cv::saturate_cast<int>((m(0, 1) * y + m(0, 2)) * kAffineScale);
    const int rowY = cv::saturate_cast<int>((m(1, 1) * y + m(1, 2)) * kAffineScale);
    const int colX = cv::saturate_cast<int>(m(0, 0) * x * kAffineScale);
    const int colY = cv::saturate_cast<int>(m(1, 0) * x * kAffineScale);
    constexpr int shift = kAffineBits - kFractionBits;
    return {(rowX + kAffineRoundDelta + colX) >> shift, (rowY + kAffineRoundDelta + colY) >> shift};
  }
};

// A double limited to a range that converts to int safely (NaN goes low).
double ToIntRange(double v) {
  constexpr double kLimit = 1e9;
  if (!(v > -kLimit)) return -kLimit;
  return std::min(v, kLimit);
}

// The warp's sample positions: the inverse of the forward matrix applied to the pixel, divided
// through, in 1/32 pixel rounded to nearest. A pixel on the horizon (w = 0) has no position
// and reads the fill value.
struct WarpMap {
  cv::Matx33d inverse;
  FixedPoint operator()(int x, int y) const {
    const cv::Matx33d& m = inverse;
    const double w = m(2, 0) * x + m(2, 1) * y + m(2, 2);
    if (w == 0) return {INT_MIN / 2, INT_MIN / 2};
    const double scale = (1 << kFractionBits) / w;
    return {cv::saturate_cast<int>(ToIntRange((m(0, 0) * x + m(0, 1) * y + m(0, 2)) * scale)),
            cv::saturate_cast<int>(ToIntRange((m(1, 0) * x + m(1, 1) * y + m(1, 2)) * scale))};
  }
};

// The whole-pixel positions of the pixels of `strip`, pulled in to near `bounds` (the source
// rectangle holding pixels), and the rectangle of the source they read.
template <class Map>
cv::Rect StripPositions(const Map& map, const cv::Rect& strip, const cv::Rect& bounds,
                        std::vector<FixedPoint>& positions) {
  positions.resize(static_cast<size_t>(strip.area()));
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  const int loX = (bounds.x - kOutside) << kFractionBits;
  const int hiX = (bounds.x + bounds.width + kOutside) << kFractionBits;
  const int loY = (bounds.y - kOutside) << kFractionBits;
  const int hiY = (bounds.y + bounds.height + kOutside) << kFractionBits;
  FixedPoint* out = positions.data();
  for (int y = strip.y; y < strip.y + strip.height; ++y) {
    for (int x = strip.x; x < strip.x + strip.width; ++x, ++out) {
      FixedPoint p = map(x, y);
      p.x = std::clamp(p.x, loX, hiX);
      p.y = std::clamp(p.y, loY, hiY);
      *out = p;
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  if (positions.empty()) return cv::Rect();
  const cv::Rect reach(
      cv::Point((minX >> kFractionBits) - kReachBefore, (minY >> kFractionBits) - kReachBefore),
      cv::Point((maxX >> kFractionBits) + kReachAfter, (maxY >> kFractionBits) + kReachAfter));
  return reach & bounds;
}

// Renders `area` (output space) into `out` (area-sized) by sampling `source`, whose pixels lie
// at `bounds` in the source space; everything else there is 0.
template <class Map>
void SampleStrips(const Map& map, const cv::Rect& area, const cv::Mat& source,
                  const cv::Rect& bounds, cv::Mat& out) {
  const int strips = (area.height + kStripRows - 1) / kStripRows;
  cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
    std::vector<FixedPoint> positions;
    for (int s = range.start; s < range.end; ++s) {
      const int top = s * kStripRows;
      const cv::Rect strip(area.x, area.y + top, area.width,
                           std::min(kStripRows, area.height - top));
      cv::Mat target = out(cv::Rect(0, top, strip.width, strip.height));
      const cv::Rect reach = StripPositions(map, strip, bounds, positions);
      if (reach.empty()) continue;  // nothing but fill value: stays 0
      cv::Mat whole(strip.size(), CV_16SC2);
      cv::Mat fraction(strip.size(), CV_16UC1);
      const FixedPoint* p = positions.data();
      for (int y = 0; y < strip.height; ++y) {
        auto* w = whole.ptr<cv::Vec2s>(y);
        auto* f = fraction.ptr<uint16_t>(y);
        for (int x = 0; x < strip.width; ++x, ++p) {
          w[x] = cv::Vec2s(static_cast<short>((p->x >> kFractionBits) - reach.x),
                           static_cast<short>((p->y >> kFractionBits) - reach.y));
          f[x] = static_cast<uint16_t>(((p->y & kFractionMask) << kFractionBits) |
                                       (p->x & kFractionMask));
        }
      }
      const cv::Mat view = source(reach - bounds.tl());
      cv::remap(view, target, whole, fraction, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar());
    }
  });
}

// The source rectangle that the pixels of `area` read, within `bounds`.
template <class Map>
cv::Rect ReachOf(const Map& map, const cv::Rect& area, const cv::Rect& bounds) {
  const int strips = (area.height + kStripRows - 1) / kStripRows;
  std::vector<cv::Rect> parts(static_cast<size_t>(strips));
  cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
    std::vector<FixedPoint> positions;
    for (int s = range.start; s < range.end; ++s) {
      const int top = s * kStripRows;
      const cv::Rect strip(area.x, area.y + top, area.width,
                           std::min(kStripRows, area.height - top));
      parts[static_cast<size_t>(s)] = StripPositions(map, strip, bounds, positions);
    }
  });
  cv::Rect reach;
  for (const cv::Rect& part : parts) {
    if (!part.empty()) reach = reach.empty() ? part : (reach | part);
  }
  return reach;
}

// Where the picture's pixels lie on the canvas (the canvas clips it).
cv::Rect PictureBounds(const PlacedPicture& source) {
  return cv::Rect(source.offset, source.picture.size()) & cv::Rect(cv::Point(), source.canvas);
}

}  // namespace

cv::Mat RenderTurn(const PlacedPicture& source, const cv::Matx23f& turn, const cv::Rect& area) {
  if (area.empty()) return cv::Mat();
  cv::Mat out = cv::Mat::zeros(area.size(), source.picture.type());
  const cv::Rect bounds = PictureBounds(source);
  if (bounds.empty()) return out;
  const cv::Mat picture = source.picture(bounds - source.offset);
  SampleStrips(TurnMap{cv::Matx23d(turn)}, area, picture, bounds, out);
  return out;
}

cv::Mat RenderStraightened(const PlacedPicture& source, const StraightenPlan& plan,
                           const cv::Rect& area) {
  if (area.empty()) return cv::Mat();
  cv::Mat out = cv::Mat::zeros(area.size(), source.picture.type());
  if (!plan.invertible) return out;
  cv::Matx33d inverse;
  if (cv::invert(cv::Matx33d(plan.perspective), inverse, cv::DECOMP_LU) == 0) return out;
  const WarpMap warp{inverse};
  if (!plan.turned) {
    const cv::Rect bounds = PictureBounds(source);
    if (bounds.empty()) return out;
    SampleStrips(warp, area, source.picture(bounds - source.offset), bounds, out);
    return out;
  }
  // The turned canvas is needed only where the warp reads it.
  const cv::Rect reach = ReachOf(warp, area, cv::Rect(cv::Point(), source.canvas));
  if (reach.empty()) return out;
  const cv::Mat turned = RenderTurn(source, plan.turn, reach);
  SampleStrips(warp, area, turned, reach, out);
  return out;
}

}  // namespace editing
