// Straightening a four-cornered selection: the corner arithmetic, the turn against warpAffine,
// the whole warp against the straightforward OpenCV form, and rendering a part alone.
#include "editing/perspective.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// How many bytes differ (-1 for another size or type).
int DifferingBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return -1;
  return cv::countNonZero(a.reshape(1) != b.reshape(1));
}

// A picture with structure at every scale: smooth shading, lines and filled shapes.
cv::Mat Drawing(int width, int height) {
  cv::Mat m(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(x * 255 / width),
                                        static_cast<uint8_t>(y * 255 / height), 128);
    }
  }
  for (int i = 0; i < 8; ++i) {
    cv::line(m, cv::Point(i * width / 8, 0), cv::Point(width - 1, i * height / 8),
             cv::Scalar(20 * i, 255 - 20 * i, 40), 2);
  }
  cv::circle(m, cv::Point(width / 3, height / 2), height / 5, cv::Scalar(0, 0, 0), cv::FILLED);
  cv::rectangle(m, cv::Rect(width / 2, height / 4, width / 4, height / 3),
                cv::Scalar(255, 255, 255), cv::FILLED);
  return m;
}

// The canvas of twice the picture's size with the picture in its middle.
cv::Mat Canvas(const cv::Mat& picture) {
  cv::Mat canvas = cv::Mat::zeros(picture.rows * 2, picture.cols * 2, picture.type());
  picture.copyTo(canvas(cv::Rect(picture.cols / 2, picture.rows / 2, picture.cols, picture.rows)));
  return canvas;
}

struct Quad {
  cv::Point tl, tr, bl, br;
};

TEST(SquareUpCornersTest, MovesThePointsOntoTheirBoundingRectangle) {
  struct Case {
    Quad in, out;
  };
  const Case cases[] = {
      {{{10, 20}, {110, 20}, {10, 220}, {110, 220}}, {{10, 20}, {110, 20}, {10, 220}, {110, 220}}},
      // A photographed sheet: each side goes to its outermost corner.
      {{{12, 25}, {108, 18}, {5, 230}, {115, 215}}, {{5, 18}, {115, 18}, {5, 230}, {115, 230}}},
      // The bottom pair first: a right pair that crosses over still ends on the larger x.
      {{{0, 0}, {50, 70}, {10, 60}, {40, 5}}, {{0, 0}, {50, 0}, {0, 60}, {50, 60}}},
  };
  for (const Case& c : cases) {
    Quad q = c.in;
    editing::SquareUpCorners(q.tl, q.tr, q.bl, q.br);
    EXPECT_EQ(q.tl, c.out.tl);
    EXPECT_EQ(q.tr, c.out.tr);
    EXPECT_EQ(q.bl, c.out.bl);
    EXPECT_EQ(q.br, c.out.br);
  }
}

TEST(PlanStraightenTest, TurnsOnlyALeftEdgeThatLeansTenPixelsOrMore) {
  struct Case {
    Quad quad;
    bool turned;
  };
  const Case cases[] = {
      {{{100, 100}, {300, 100}, {100, 300}, {300, 300}}, false},  // upright
      {{{100, 100}, {300, 100}, {140, 200}, {300, 200}}, false},  // 100 high, 40 aside: 107.7
      {{{100, 100}, {300, 100}, {150, 200}, {300, 200}}, true},   // 50 aside: 111.8
      {{{150, 100}, {300, 100}, {100, 200}, {300, 200}}, true},   // leaning the other way
  };
  for (const Case& c : cases) {
    Quad q = c.quad;
    const editing::StraightenPlan plan = editing::PlanStraighten(q.tl, q.tr, q.bl, q.br);
    EXPECT_EQ(plan.turned, c.turned) << c.quad.bl;
    EXPECT_TRUE(plan.invertible);
    // Whatever happened, the points end on an axis-parallel rectangle.
    EXPECT_EQ(q.tl.y, q.tr.y);
    EXPECT_EQ(q.bl.y, q.br.y);
    EXPECT_EQ(q.tl.x, q.bl.x);
    EXPECT_EQ(q.tr.x, q.br.x);
  }
}

TEST(PlanStraightenTest, TurnsThePointsAboutTheTopLeftCorner) {
  // The left edge runs 60 right and 80 down (length 100): turned by acos(0.8) = 36.87 degrees,
  // the bottom-left corner lands 100 below the top-left one.
  Quad q{{200, 100}, {360, 220}, {260, 180}, {420, 300}};
  const editing::StraightenPlan plan = editing::PlanStraighten(q.tl, q.tr, q.bl, q.br);
  ASSERT_TRUE(plan.turned);
  EXPECT_NEAR(plan.angle, 36.8699, 1e-4);
  // Turned (truncating): tr (256, 291), bl (200, 200), br (256, 392); then squared up: top at
  // min(100, 291), right at 256, bottom at max(200, 392), left at 200.
  EXPECT_EQ(q.tl, cv::Point(200, 100));
  EXPECT_EQ(q.tr, cv::Point(256, 100));
  EXPECT_EQ(q.bl, cv::Point(200, 392));
  EXPECT_EQ(q.br, cv::Point(256, 392));
  // Leaning left instead: the angle is negated.
  Quad mirrored{{260, 100}, {420, 220}, {200, 180}, {360, 300}};
  EXPECT_NEAR(editing::PlanStraighten(mirrored.tl, mirrored.tr, mirrored.bl, mirrored.br).angle,
              -36.8699, 1e-4);
}

TEST(PlanStraightenTest, AQuadrilateralWithoutAreaCannotBeWarped) {
  Quad q{{100, 100}, {300, 100}, {200, 100}, {300, 250}};  // three corners on one line
  EXPECT_FALSE(editing::PlanStraighten(q.tl, q.tr, q.bl, q.br).invertible);
  const cv::Mat canvas = Canvas(Drawing(60, 40));
  Quad again{{10, 10}, {50, 10}, {30, 10}, {50, 30}};
  const cv::Mat straight = editing::StraightenQuad(canvas, again.tl, again.tr, again.bl, again.br);
  EXPECT_EQ(straight.size(), canvas.size());  // no garbage, no failure: nothing reached
  EXPECT_EQ(cv::countNonZero(straight.reshape(1)), 0);
}

TEST(RenderTurnTest, MatchesWarpAffineOverTheWholeCanvasByteForByte) {
  const cv::Mat picture = Drawing(90, 70);
  const cv::Mat canvas = Canvas(picture);
  Quad q{{60, 40}, {150, 70}, {110, 120}, {170, 130}};  // 50 aside over 80: turned
  const editing::StraightenPlan plan = editing::PlanStraighten(q.tl, q.tr, q.bl, q.br);
  ASSERT_TRUE(plan.turned);
  cv::Mat reference = cv::Mat::zeros(canvas.size(), canvas.type());
  cv::warpAffine(canvas, reference, plan.turn, canvas.size(),
                 cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar());
  const editing::PlacedPicture placed{picture, cv::Point(45, 35), canvas.size()};
  EXPECT_EQ(DifferingBytes(RenderTurn(placed, plan.turn, cv::Rect(cv::Point(), canvas.size())),
                           reference),
            0);
  const cv::Rect part(17, 33, 101, 64);
  EXPECT_EQ(DifferingBytes(RenderTurn(placed, plan.turn, part), reference(part)), 0);
}

// The straightforward form: the whole canvas turned with warpAffine, then warped with
// warpPerspective. Ours samples each pixel from its own coordinates; the positions agree but
// for floating-point order, so at most a rare pixel may differ.
TEST(StraightenQuadTest, AgreesWithTheStraightforwardOpenCvForm) {
  const cv::Mat canvas = Canvas(Drawing(160, 120));
  const Quad quads[] = {
      {{100, 80}, {230, 95}, {95, 190}, {240, 200}},   // upright, perspective only
      {{110, 70}, {250, 110}, {80, 200}, {220, 230}},  // leaning: turned first
  };
  for (const Quad& quad : quads) {
    Quad q = quad;
    const cv::Mat ours = editing::StraightenQuad(canvas, q.tl, q.tr, q.bl, q.br);
    Quad p = quad;
    const editing::StraightenPlan plan = editing::PlanStraighten(p.tl, p.tr, p.bl, p.br);
    cv::Mat turned = canvas;
    if (plan.turned) {
      cv::warpAffine(canvas, turned, plan.turn, canvas.size(),
                     cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
    }
    cv::Mat reference;
    cv::warpPerspective(turned, reference, plan.perspective, canvas.size(), cv::INTER_CUBIC,
                        cv::BORDER_CONSTANT);
    ASSERT_EQ(ours.size(), reference.size());
    cv::Mat difference;
    cv::absdiff(ours, reference, difference);
    const int differing = cv::countNonZero(difference.reshape(1));
    EXPECT_LE(differing, static_cast<int>(difference.total()) / 1000) << quad.bl;
    EXPECT_EQ(q.tl, p.tl);
    EXPECT_EQ(q.br, p.br);
  }
}

TEST(RenderStraightenedTest, APartIsTheSameAsThatPartOfTheWhole) {
  const cv::Mat picture = Drawing(120, 90);
  const cv::Mat canvas = Canvas(picture);
  const Quad quads[] = {
      {{70, 50}, {170, 60}, {65, 140}, {180, 130}},  // upright
      {{80, 50}, {190, 80}, {60, 150}, {170, 170}},  // leaning
      {{5, 3}, {235, 2}, {1, 178}, {239, 177}},      // up to the canvas's edges
  };
  for (const Quad& quad : quads) {
    Quad whole = quad;
    const cv::Mat all = editing::StraightenQuad(canvas, whole.tl, whole.tr, whole.bl, whole.br);
    Quad q = quad;
    const editing::StraightenPlan plan = editing::PlanStraighten(q.tl, q.tr, q.bl, q.br);
    const editing::PlacedPicture placed{picture, cv::Point(60, 45), canvas.size()};
    const cv::Rect rectangle(q.tl, q.br);
    const cv::Rect parts[] = {rectangle & cv::Rect(cv::Point(), canvas.size()),
                              cv::Rect(0, 0, 7, 5), cv::Rect(100, 20, 40, 150)};
    for (const cv::Rect& part : parts) {
      EXPECT_EQ(DifferingBytes(RenderStraightened(placed, plan, part), all(part)), 0)
          << quad.bl << " " << part;
    }
  }
}

TEST(WarpQuadToRectTest, StraightensAQuadrilateralDrawnInPerspective) {
  // A white sheet with a black bar along its top, drawn in perspective onto a grey desk.
  const cv::Size sheetSize(200, 260);
  cv::Mat sheet(sheetSize, CV_8UC3, cv::Scalar::all(255));
  sheet(cv::Rect(0, 0, 200, 40)).setTo(cv::Scalar::all(0));
  const cv::Point2f flat[4] = {{0, 0}, {200, 0}, {0, 260}, {200, 260}};
  const cv::Point2f seen[4] = {{60, 40}, {250, 55}, {40, 300}, {270, 290}};
  cv::Mat desk(360, 320, CV_8UC3, cv::Scalar::all(90));
  cv::warpPerspective(sheet, desk, cv::getPerspectiveTransform(flat, seen), desk.size(),
                      cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  Quad q{{60, 40}, {250, 55}, {40, 300}, {270, 290}};
  const cv::Mat straight = editing::WarpQuadToRect(desk, q.tl, q.tr, q.bl, q.br);
  ASSERT_EQ(q.tl, cv::Point(40, 40));
  ASSERT_EQ(q.br, cv::Point(270, 300));
  // The bar fills the rectangle's top sixth edge to edge; below it the sheet is white.
  const cv::Rect rectangle(q.tl, q.br);
  const cv::Mat inside = straight(rectangle);
  const int barHeight = rectangle.height * 40 / 260;
  cv::Mat bar, paper;
  cv::cvtColor(inside(cv::Rect(4, 4, rectangle.width - 8, barHeight - 8)), bar, cv::COLOR_BGR2GRAY);
  cv::cvtColor(
      inside(cv::Rect(4, barHeight + 4, rectangle.width - 8, rectangle.height - barHeight - 8)),
      paper, cv::COLOR_BGR2GRAY);
  EXPECT_LT(cv::mean(bar)[0], 10);
  EXPECT_GT(cv::mean(paper)[0], 245);
}

}  // namespace
