// The quadrilaterals of the second sheet search: made of four lines, scored on the edge image.
#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "files/sheet_edge_parts.h"
#include "files/sheet_edge_search.h"

namespace files::edges {

namespace {

constexpr double kOppositeAngle = 40 * CV_PI / 180;  // most a side's opposite may turn away
constexpr double kAdjacentAngle = 35 * CV_PI / 180;  // least angle between neighbouring sides
constexpr double kMinSeparation = 0.15;  // of the image's shorter side, between opposite sides
constexpr double kMinArea = 0.10;        // of the image's area
constexpr double kCornerMargin = 0.02;   // of the longer side: corners this far outside count
constexpr double kCornerCosine = 0.7;    // |cos| of each corner's angle below this
constexpr double kAligned = 0.9;         // |cos| between an edge pixel's gradient and the normal
constexpr double kMinSideCoverage = 0.7;
constexpr double kMinMeanCoverage = 0.8;
constexpr double kMinBrightInside = 0.8;  // share of a side's edge pixels brighter inside
constexpr int kMaxRunOns = 2;             // sides running on past a corner, of eight
constexpr double kStep = 1.5;             // work pixels between samples along a side
constexpr int kReach = 2;                 // work pixels across a side where an edge counts

double Angle(const Line& line) {  // direction in [0, pi)
  double a = std::atan2(line.direction.y, line.direction.x);
  if (a < 0) a += CV_PI;
  if (a >= CV_PI) a -= CV_PI;
  return a;
}

// Smallest angle between two undirected directions, in [0, pi / 2].
double AngleBetween(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, CV_PI - d);
}

std::optional<cv::Point2f> Crossing(const Line& l, const Line& m) {
  const double cross = l.direction.x * m.direction.y - l.direction.y * m.direction.x;
  if (std::fabs(cross) < 1e-6) return std::nullopt;
  const cv::Point2f d = m.point - l.point;
  const double t = (d.x * m.direction.y - d.y * m.direction.x) / cross;
  return l.point + l.direction * static_cast<float>(t);
}

// Edges found along a stretch of line: the share of samples (inside the picture) with an edge
// close across it whose gradient runs across the line, and the share of those whose brighter
// side is the inner one.
struct Support {
  double coverage = 0;
  double brightInside = 0;
  int samples = 0;
};

// Whether an edge pixel lies within kReach pixels across the point p of a line with unit
// normal n, with its gradient running across the line: 0 none, +1 brighter on n's side, -1
// brighter on the other.
int EdgeAcross(const EdgeImage& im, cv::Point2f p, cv::Point2f n) {
  for (int k : {0, -1, 1, -2, 2}) {
    if (std::abs(k) > kReach) continue;
    const int x = cvRound(p.x + k * n.x), y = cvRound(p.y + k * n.y);
    if (x < 0 || y < 0 || x >= im.size.width || y >= im.size.height) continue;
    if (!im.edges.at<uchar>(y, x)) continue;
    const double gx = im.gx.at<short>(y, x), gy = im.gy.at<short>(y, x);
    const double across = gx * n.x + gy * n.y;
    if (std::fabs(across) < kAligned * std::hypot(gx, gy)) continue;
    return across > 0 ? 1 : -1;
  }
  return 0;
}

// The edges along one line, sampled every kStep pixels over the part inside the picture, as
// running counts, so that any stretch of the line is judged in constant time: candidate
// quadrilaterals share their lines many times over.
class LineProfile {
 public:
  LineProfile(const EdgeImage& im, const Line& line) : line_(line) {
    normal_ = cv::Point2f(-line.direction.y, line.direction.x);
    // The stretch of t (point + t * direction) inside the picture.
    double lo = -1e9, hi = 1e9;
    const double bounds[2][2] = {{0, im.size.width - 1.0}, {0, im.size.height - 1.0}};
    const double p[2] = {line.point.x, line.point.y}, d[2] = {line.direction.x, line.direction.y};
    for (int axis = 0; axis < 2; ++axis) {
      if (std::fabs(d[axis]) < 1e-9) continue;
      double a = (bounds[axis][0] - p[axis]) / d[axis], b = (bounds[axis][1] - p[axis]) / d[axis];
      if (a > b) std::swap(a, b);
      lo = std::max(lo, a);
      hi = std::min(hi, b);
    }
    start_ = lo;
    const int count = hi > lo ? static_cast<int>((hi - lo) / kStep) + 1 : 0;
    hits_.assign(count + 1, 0);
    positive_.assign(count + 1, 0);
    for (int i = 0; i < count; ++i) {
      const int e = EdgeAcross(im, At(start_ + i * kStep), normal_);
      hits_[i + 1] = hits_[i] + (e != 0);
      positive_[i + 1] = positive_[i] + (e > 0);
    }
  }

  cv::Point2f At(double t) const { return line_.point + line_.direction * static_cast<float>(t); }
  double T(cv::Point2f p) const { return (p - line_.point).dot(line_.direction); }

  // The stretch between t0 and t1 (either order), judged with `inward` as the inner side.
  Support Between(double t0, double t1, cv::Point2f inward) const {
    if (t0 > t1) std::swap(t0, t1);
    Support s;
    const int count = static_cast<int>(hits_.size()) - 1;
    const int i0 = std::max(0, static_cast<int>(std::ceil((t0 - start_) / kStep)));
    const int i1 = std::min(count - 1, static_cast<int>(std::floor((t1 - start_) / kStep)));
    if (i1 < i0) return s;
    s.samples = i1 - i0 + 1;
    const int hits = hits_[i1 + 1] - hits_[i0];
    const int positive = positive_[i1 + 1] - positive_[i0];
    const int bright = inward.dot(normal_) > 0 ? positive : hits - positive;
    s.coverage = static_cast<double>(hits) / s.samples;
    if (hits > 0) s.brightInside = static_cast<double>(bright) / hits;
    return s;
  }

 private:
  Line line_;
  cv::Point2f normal_;
  double start_ = 0;
  std::vector<int> hits_, positive_;  // running counts: [i] for the samples before i
};

// Unit normal of a -> b pointing towards `centre`.
cv::Point2f InwardNormal(cv::Point2f a, cv::Point2f b, cv::Point2f centre) {
  const cv::Point2f d = (b - a) * static_cast<float>(1.0 / std::max(1e-9, cv::norm(b - a)));
  cv::Point2f n(-d.y, d.x);
  if ((centre - a).dot(n) < 0) n = -n;
  return n;
}

bool Convex(const std::array<cv::Point2f, 4>& c) {
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f u = c[(i + 1) % 4] - c[i], v = c[(i + 2) % 4] - c[(i + 1) % 4];
    const double z = u.x * v.y - u.y * v.x;
    if (std::fabs(z) < 1e-9) return false;
    const int s = z > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

double Area(const std::array<cv::Point2f, 4>& c) {
  double twice = 0;
  for (int i = 0; i < 4; ++i) twice += c[i].x * c[(i + 1) % 4].y - c[(i + 1) % 4].x * c[i].y;
  return std::fabs(twice) / 2;
}

// Whether the corners make a plausible photographed sheet, before its edges are looked at.
bool PlausibleShape(const std::array<cv::Point2f, 4>& c, cv::Size size) {
  const double margin = kCornerMargin * std::max(size.width, size.height);
  for (const cv::Point2f& p : c) {
    if (p.x < -margin || p.y < -margin || p.x > size.width - 1 + margin ||
        p.y > size.height - 1 + margin) {
      return false;
    }
  }
  if (!Convex(c) || Area(c) < kMinArea * size.area()) return false;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f u = c[(i + 3) % 4] - c[i], v = c[(i + 1) % 4] - c[i];
    const double cosine = u.dot(v) / (cv::norm(u) * cv::norm(v) + 1e-9);
    if (std::fabs(cosine) > kCornerCosine) return false;
  }
  return true;
}

// The supported perimeter (each side's length times its coverage squared) of a quadrilateral
// that counts as a sheet, or none. Side i lies on sides[i] and runs from corner i to i + 1.
std::optional<double> SheetScore(const std::array<const LineProfile*, 4>& sides,
                                 const std::array<cv::Point2f, 4>& c) {
  const cv::Point2f centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
  double supported = 0, coverage = 0;
  int runOns = 0;
  for (int i = 0; i < 4; ++i) {
    const LineProfile& line = *sides[i];
    const cv::Point2f a = c[i], b = c[(i + 1) % 4];
    const double length = cv::norm(b - a);
    const cv::Point2f n = InwardNormal(a, b, centre);
    double ta = line.T(a), tb = line.T(b);
    const double dir = tb > ta ? 1 : -1;
    // The middle of the side: the corners' own neighbourhood is blurred and crowded.
    const double trim = 0.04 * length;
    const Support side = line.Between(ta + dir * trim, tb - dir * trim, n);
    if (side.samples < 0.5 * length / kStep) return std::nullopt;  // mostly off the picture
    if (side.coverage < kMinSideCoverage || side.brightInside < kMinBrightInside) {
      return std::nullopt;
    }
    coverage += side.coverage / 4;
    supported += side.coverage * side.coverage * length;  // gaps cost twice
    // Past each end: a sheet's side stops at its corner.
    const double run = std::min(0.15 * length, 30.0);
    const Support pastB = line.Between(tb + dir * 3, tb + dir * (3 + run), n);
    const Support pastA = line.Between(ta - dir * 3, ta - dir * (3 + run), n);
    runOns +=
        (pastB.samples >= 5 && pastB.coverage > 0.5) + (pastA.samples >= 5 && pastA.coverage > 0.5);
  }
  if (coverage < kMinMeanCoverage || runOns > kMaxRunOns) return std::nullopt;
  return supported;
}

// The side a -> b fitted again to the aligned edge pixels close to its middle part.
Line Refit(const EdgeImage& im, cv::Point2f a, cv::Point2f b, cv::Point2f centre) {
  const double length = cv::norm(b - a);
  const cv::Point2f d = (b - a) * static_cast<float>(1.0 / length);
  const cv::Point2f n = InwardNormal(a, b, centre);
  std::vector<cv::Point2f> points;
  for (double t = 0.06 * length; t <= 0.94 * length; t += 1.0) {
    const cv::Point2f p = a + d * static_cast<float>(t);
    for (int k = -kReach; k <= kReach; ++k) {
      const int x = cvRound(p.x + k * n.x), y = cvRound(p.y + k * n.y);
      if (x < 0 || y < 0 || x >= im.size.width || y >= im.size.height) continue;
      if (!im.edges.at<uchar>(y, x)) continue;
      const double gx = im.gx.at<short>(y, x), gy = im.gy.at<short>(y, x);
      if (std::fabs(gx * n.x + gy * n.y) < kAligned * std::hypot(gx, gy)) continue;
      points.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }
  }
  if (points.size() < 10) return Line{a, d, 0};
  cv::Vec4f fit;
  cv::fitLine(points, fit, cv::DIST_HUBER, 0, 0.01, 0.01);
  return Line{cv::Point2f(fit[2], fit[3]), cv::Point2f(fit[0], fit[1]), 0};
}

std::array<cv::Point2f, 4> Refined(const EdgeImage& im, const std::array<cv::Point2f, 4>& c) {
  const cv::Point2f centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
  std::array<Line, 4> sides;
  for (int i = 0; i < 4; ++i) sides[i] = Refit(im, c[i], c[(i + 1) % 4], centre);
  std::array<cv::Point2f, 4> out = c;
  for (int i = 0; i < 4; ++i) {
    // Corner i joins side i - 1 and side i.
    const std::optional<cv::Point2f> p = Crossing(sides[(i + 3) % 4], sides[i]);
    if (!p || cv::norm(*p - c[i]) > 6) return c;  // a refit that wanders off is not used
    out[i] = *p;
  }
  return out;
}

}  // namespace

std::vector<cv::Point2f> BestQuad(const EdgeImage& image, const std::vector<Line>& lines) {
  const double separation = kMinSeparation * std::min(image.size.width, image.size.height);
  struct Pair {
    int a, b;
    double angle;
  };
  std::vector<double> angles;
  std::vector<LineProfile> profiles;
  for (const Line& l : lines) {
    angles.push_back(Angle(l));
    profiles.emplace_back(image, l);
  }
  std::vector<Pair> pairs;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    for (int j = i + 1; j < static_cast<int>(lines.size()); ++j) {
      if (AngleBetween(angles[i], angles[j]) > kOppositeAngle) continue;
      const cv::Point2f d = lines[j].point - lines[i].point;
      const double apart = std::fabs(d.x * lines[i].direction.y - d.y * lines[i].direction.x);
      if (apart < separation) continue;
      pairs.push_back({i, j, angles[i]});
    }
  }
  std::optional<double> best;
  std::array<cv::Point2f, 4> bestCorners{};
  for (size_t p = 0; p < pairs.size(); ++p) {
    for (size_t q = p + 1; q < pairs.size(); ++q) {
      const Pair& u = pairs[p];
      const Pair& v = pairs[q];
      if (u.a == v.a || u.a == v.b || u.b == v.a || u.b == v.b) continue;
      if (AngleBetween(u.angle, v.angle) < kAdjacentAngle) continue;
      // Sides in turn: u.a, v.a, u.b, v.b.
      const auto c0 = Crossing(lines[v.b], lines[u.a]), c1 = Crossing(lines[u.a], lines[v.a]),
                 c2 = Crossing(lines[v.a], lines[u.b]), c3 = Crossing(lines[u.b], lines[v.b]);
      if (!c0 || !c1 || !c2 || !c3) continue;
      const std::array<cv::Point2f, 4> corners{*c0, *c1, *c2, *c3};
      if (!PlausibleShape(corners, image.size)) continue;
      const std::optional<double> score =
          SheetScore({&profiles[u.a], &profiles[v.a], &profiles[u.b], &profiles[v.b]}, corners);
      if (score && (!best || *score > *best)) {
        best = score;
        bestCorners = corners;
      }
    }
  }
  if (!best) return {};
  const std::array<cv::Point2f, 4> refined = Refined(image, bestCorners);
  return ClockwiseFromTopLeft({refined.begin(), refined.end()});
}

}  // namespace files::edges
