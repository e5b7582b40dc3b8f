#include "editing/perspective.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace editing {

namespace {

constexpr double kPi = 3.141592653589793;
// A left edge whose length is within this many pixels of its vertical extent counts as
// upright: only the perspective warp straightens it.
constexpr double kUprightTolerance = 10;

// Turns p about c by theta (radians), truncating toward zero.
cv::Point TurnAbout(cv::Point p, cv::Point c, double cosT, double sinT) {
  const double dx = p.x - c.x;
  const double dy = p.y - c.y;
  return cv::Point(static_cast<int>(c.x + cosT * dx - sinT * dy),
                   static_cast<int>(c.y + sinT * dx + cosT * dy));
}

// Squares the points up and fills in the warp from where they were to where they end.
void PlanWarp(StraightenPlan& plan, cv::Point& tl, cv::Point& tr, cv::Point& bl, cv::Point& br) {
  const cv::Point2f from[4] = {cv::Point2f(tl), cv::Point2f(tr), cv::Point2f(bl), cv::Point2f(br)};
  SquareUpCorners(tl, tr, bl, br);
  const cv::Point2f to[4] = {cv::Point2f(tl), cv::Point2f(tr), cv::Point2f(bl), cv::Point2f(br)};
  // A quadrilateral without area has no perspective map (the solver reports failure and
  // leaves zeros); such a plan is marked and never sampled.
  const cv::Mat m = cv::getPerspectiveTransform(from, to);
  plan.perspective = cv::Matx33f(m);
  cv::Matx33d inverse;
  plan.invertible = cv::checkRange(m) &&
                    cv::invert(cv::Matx33d(plan.perspective), inverse, cv::DECOMP_LU) != 0 &&
                    cv::checkRange(cv::Mat(inverse));
}

}  // namespace

void SquareUpCorners(cv::Point& tl, cv::Point& tr, cv::Point& bl, cv::Point& br) {
  bl.y = br.y = std::max(bl.y, br.y);
  tr.x = br.x = std::max(tr.x, br.x);
  tl.y = tr.y = std::min(tl.y, tr.y);
  tl.x = bl.x = std::min(tl.x, bl.x);
}

StraightenPlan PlanStraighten(cv::Point& tl, cv::Point& tr, cv::Point& bl, cv::Point& br) {
  StraightenPlan plan;
  const double dx = bl.x - tl.x;
  const double dy = bl.y - tl.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(dy - kUprightTolerance < length && length < dy + kUprightTolerance)) {
    double angle = std::acos(std::clamp(dy / length, -1.0, 1.0)) * 180 / kPi;
    if (bl.x < tl.x) angle = -angle;
    const double theta = angle * kPi / 180;
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    tr = TurnAbout(tr, tl, cosT, sinT);
    bl = TurnAbout(bl, tl, cosT, sinT);
    br = TurnAbout(br, tl, cosT, sinT);
    if (tr.y < 0) tr.y = 0;
    plan.turned = true;
    plan.angle = angle;
    // The canvas turns with the points: the inverse map is OpenCV's rotation matrix about tl
    // by the same angle.
    plan.turn = cv::Matx23f(cv::getRotationMatrix2D(
        cv::Point2f(static_cast<float>(tl.x), static_cast<float>(tl.y)), angle, 1.0));
  }
  PlanWarp(plan, tl, tr, bl, br);
  return plan;
}

cv::Mat WarpQuadToRect(const cv::Mat& image, cv::Point& tl, cv::Point& tr, cv::Point& bl,
                       cv::Point& br) {
  StraightenPlan plan;
  PlanWarp(plan, tl, tr, bl, br);
  return RenderStraightened(PlacedPicture{image, cv::Point(), image.size()}, plan,
                            cv::Rect(cv::Point(), image.size()));
}

cv::Mat StraightenQuad(const cv::Mat& canvas, cv::Point& tl, cv::Point& tr, cv::Point& bl,
                       cv::Point& br) {
  const StraightenPlan plan = PlanStraighten(tl, tr, bl, br);
  return RenderStraightened(PlacedPicture{canvas, cv::Point(), canvas.size()}, plan,
                            cv::Rect(cv::Point(), canvas.size()));
}

}  // namespace editing
