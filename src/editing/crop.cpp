#include "editing/crop.h"

#include <cstdlib>

#include "editing/perspective.h"

namespace editing {

CropCorners MapCropCorners(view::CanvasPoint tl, view::CanvasPoint tr, view::CanvasPoint bl,
                           view::CanvasPoint br, const view::ViewRect& view, int scroll,
                           cv::Size page) {
  const double sx = static_cast<double>(page.width) / view.Width();
  const double sy = static_cast<double>(page.height) / view.Height();
  const int halfW = page.width / 2;
  const int halfH = page.height / 2;
  auto map = [&](view::CanvasPoint p, bool absolute) {
    // Measured from where the page is drawn now. The base view rectangle stays where the last
    // fit put it when the window is resized (or when the fit came before the first paint),
    // while the page and the tracker follow the ruler.
    int dx = p.x - view.left;
    int dy = p.y - view.top;
    if (absolute) {
      dx = std::abs(dx);
      dy = std::abs(dy);
    }
    return cv::Point(static_cast<int>(dx * sx + halfW),
                     static_cast<int>(dy * sy + scroll * sy + halfH));
  };
  return CropCorners{map(tl, false), map(tr, true), map(bl, true), map(br, false)};
}

cv::Rect CutRectangle(cv::Point tl, cv::Point tr, cv::Point bl, cv::Size canvas) {
  int x = tl.x;
  int y = tl.y;
  int width = tr.x - tl.x;
  int height = bl.y - tl.y;
  if (width <= 0 || height <= 0) return cv::Rect();  // corners crossed: no rectangle
  // The canvas's first row and column stay out, and so does the rest beyond its size.
  if (x <= 0) x = 1;
  if (y <= 0) y = 1;
  if (width >= canvas.width) width = canvas.width - 1;
  if (height >= canvas.height) height = canvas.height - 1;
  return cv::Rect(x, y, width, height) & cv::Rect(cv::Point(), canvas);
}

cv::Mat CropQuad(const cv::Mat& page, CropCorners corners) {
  if (page.empty()) return cv::Mat();
  cv::Point& tl = corners.tl;
  cv::Point& tr = corners.tr;
  cv::Point& bl = corners.bl;
  cv::Point& br = corners.br;
  const StraightenPlan plan = PlanStraighten(tl, tr, bl, br);
  const cv::Size canvas(2 * page.cols, 2 * page.rows);
  const cv::Rect cut = CutRectangle(tl, tr, bl, canvas);
  if (cut.empty() || !plan.invertible) return cv::Mat();
  const PlacedPicture placed{page, cv::Point(page.cols / 2, page.rows / 2), canvas};
  return RenderStraightened(placed, plan, cut);
}

}  // namespace editing
