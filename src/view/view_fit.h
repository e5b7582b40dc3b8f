#pragma once
#include <opencv2/core.hpp>

#include "view/view_types.h"

namespace view {

struct AppState;

// The view values of the page, kept to be put back: the corner adjustment shows the whole page
// for as long as it lasts and returns to the user's own zoom when it is cancelled.
struct ViewSnapshot {
  ViewRect current, base;
  PagePlacementRect placement;
  double zoomRatio = 1.0;
  int zoomInSteps = 0, zoomOutSteps = 0;
  ScrollRecord scroll;
  cv::Size page;  // the displayed image's size the values belong to
};

// Takes PageLock for the view rectangles.
ViewSnapshot SaveView(AppState& state);
// Puts the values back and repaints, unless the page has another size by now (then the view
// it has is kept).
void RestoreView(AppState& state, const ViewSnapshot& snapshot);

// Shows the whole page on the canvas, below the rulers and above the status bar, as large as
// fits with the page's proportions (both view rectangles, the placement size, zoom steps 0,
// ZoomRatio for the rulers, scrolled to the top) and repaints. Nothing without a host or a page.
void FitPageToWindow(AppState& state);

}  // namespace view
