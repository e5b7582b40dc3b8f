#pragma once
#include <QString>

#include "view/app_state.h"
#include "view/cv_image.h"
#include "view/view_types.h"

class QPainter;

namespace view {

// The canvas: A4 rulers, the page stretched into its view rectangle, zoom, vertical scroll,
// the status line and the mapping from canvas points to page pixels. Coordinates are canvas
// pixels; float-to-int conversions truncate toward zero.

// A4 at 96 pixels per inch (210 mm and 297 mm), as the rulers use them.
constexpr double kA4WidthPx = 210.0 / 25.4 * 96.0;   // 793.7007874015748
constexpr double kA4HeightPx = 297.0 / 25.4 * 96.0;  // 1122.5196850393702
constexpr int kPageOriginY = 55;                     // the page's top edge on the canvas
constexpr int kRulerTop = 35;                        // the horizontal ruler's top edge
// RefreshView repaints from here down: the rulers and everything below, never the toolbar.
constexpr int kRefreshTop = kRulerTop;

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbTrack, Other };

// Draws both rulers with the painter's pen and brush (black one-pixel pen and white fill unless
// the caller set others) and writes state.Ruler = (x0, 55), x0 = trunc((clientWidth - 793.70) / 2).
void DrawRuler(QPainter& painter, AppState& state, int clientWidth, bool maximised,
               double zoomPercent, int scroll);

// Paints the whole canvas: rulers, the page in its current view rectangle (moved to the ruler
// origin first), the page's corner handles, the status line (through Host->SetStatusText),
// then the active tracker and its handles. Takes PageLock only to copy what it paints.
void PaintCanvas(QPainter& painter, AppState& state);

// "显示比：…" for the page's current view rectangle and size at dpiX x dpiY.
QString FormatStatusLine(const CvImage& page, int dpiX, int dpiY);

// Asks the host to repaint the canvas from the rulers down. Safe from any thread.
void RefreshView(AppState& state, bool erase);

// The vertical scroll bar: steps of a tenth of the range, writes the record to the bar and
// repaints.
void ScrollView(AppState& state, ScrollCode code, int thumb);

// One zoom step of a tenth of the fitted size, up to five each way. 1 when the view changed;
// 0 when refused (limit reached, or no page: then a message box says so).
int ZoomIn(AppState& state);
int ZoomOut(AppState& state);

// Before a file is opened: flags, threshold, zoom and scroll back to their starting values,
// and the scroll bar told so.
void ResetView(AppState& state);

// The pixel of an imageWidth x imageHeight image (the displayed page's size) under a canvas
// point, with the current view rectangle, the placement origin and the scroll position.
// Truncates toward zero, no clipping; (0, 0) while the view rectangle is empty. Takes no lock:
// call it on the UI thread or while holding PageLock.
CanvasPoint WindowToPage(const AppState& state, CanvasPoint point, int imageWidth, int imageHeight);

}  // namespace view
