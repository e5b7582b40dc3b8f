#pragma once
#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>
#include <vector>

class QPrinter;

namespace view {
struct AppState;
}  // namespace view

namespace files {

// "打印": the page on the system's default printer, one page of a job named "PrintPhoto", at
// the size it has in the view at zoom 1 measured against an A4 sheet of 794 x 1123 screen
// pixels, proportions kept, from the top-left of the printable area. No print dialog.

// The printer side of one print.
struct PrinterTarget {
  std::unique_ptr<QPrinter> device;  // the default printer, or none
  // First the printer's physical page size in device pixels, then the target size of the print.
  int width = 0;
  int height = 0;
  float scale = 0;  // 1.0 once the device exists
  PrinterTarget();
  ~PrinterTarget();
};

// One page of a print: the bitmap and the size its page is drawn at in the view, at `zoom`.
struct PrintSheet {
  QImage bitmap;
  int vw = 0;
  int vh = 0;
  double zoom = 1.0;
};

// The print command (UI thread). A document of several pages prints every page, in order, as
// the pages of one job, each sized by the rule below from the size that page is drawn at; a
// page that cannot be read any more is reported and nothing is printed. For one page: 0 without a
// page, or when "temp.jpg" in the program folder cannot be written ("保存图像失败") or read back
// ("载入图像失败", the file then stays); boxes with caption "提示", an error icon and no owner.
// Otherwise prints through OpenDefaultPrinter and PrintBitmap, deletes "temp.jpg" and returns 1
// (also when there is no default printer, so nothing was printed).
int PrintPage(view::AppState& state);

// Fills `target` with the default printer and its physical page size. No default printer: no
// device, no message. A printer that cannot be opened: "没有找到设备" / "提示", no device.
void OpenDefaultPrinter(PrinterTarget& target);

// Without a device does nothing. Target size W = trunc(vw / (794 / width) / zoom) and
// H = trunc(vh / (1123 / height) / zoom) (double precision), stored in the target; the bitmap
// is fitted into (0, 0, W, H) by FitToTarget and drawn stretched there as the one page of a job
// named "PrintPhoto". Returns whether the job was printed.
bool PrintBitmap(PrinterTarget& target, const QImage& bitmap, int vw, int vh, double zoom);
// The same for several pages, one sheet each, in one job; `target` keeps the paper's size.
bool PrintBitmaps(PrinterTarget& target, const std::vector<PrintSheet>& sheets);

// The target size W x H of a print (see PrintBitmap) for a view of vw x vh window pixels at
// `zoom` on a device whose physical page is physicalWidth x physicalHeight device pixels.
QSize PrintTargetSize(int vw, int vh, double zoom, int physicalWidth, int physicalHeight);

// Narrows (0, 0, W, H) to the bitmap's proportions: with rw = W / w and rh = H / h as floats,
// rh < rw gives (0, 0, trunc(w * rh), H), rh > rw gives (0, 0, W, trunc(h * rw)), equal ratios
// keep the rectangle.
QRect FitToTarget(int targetWidth, int targetHeight, int bitmapWidth, int bitmapHeight);

}  // namespace files
