/*
 * Sends the current page, or a whole document of several pages, to the default printer as one job.
 * A single page goes through a temporary JPEG and PrintBitmap; several pages are converted in
 * memory. Both ways end in PrintBitmaps, which scales each sheet from its view size to the paper
 * size held in a PrinterTarget. OpenDefaultPrinter must fill that target first, since without a
 * device nothing is drawn.
 */
#include "files/print_page.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>

#include "files/document_output.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "view/app_state.h"

namespace files {

namespace {

constexpr char kCaption[] = "提示";
constexpr char kTempName[] = "temp.jpg";
constexpr char kJobName[] = "PrintPhoto";
// An A4 sheet in screen pixels, the measure of the view size.
constexpr double kSheetWidth = 794;
// Both sheet measures are doubles, so dividing them by an integer page size keeps the fraction.
constexpr double kSheetHeight = 1123;

void ShowError(const char* text) {
  platform::ShowMessage(text, kCaption, platform::MessageIcon::Error, false);
}

}  // namespace

// Defined here, where QPrinter is a complete type, because the unique_ptr has to delete it and the
// header only declares the class.
PrinterTarget::PrinterTarget() = default;
PrinterTarget::~PrinterTarget() = default;

// On paper of 1588 x 2246 device pixels each screen pixel covers two, so a view 400 wide at zoom 1
// gives 800, and at zoom 2 gives 400. A zoom of 0 must not be passed, as it is a divisor.
QSize PrintTargetSize(int vw, int vh, double zoom, int physicalWidth, int physicalHeight) {
  return QSize(static_cast<int>(vw / (kSheetWidth / physicalWidth) / zoom),
               static_cast<int>(vh / (kSheetHeight / physicalHeight) / zoom));
}

// A 400 x 400 bitmap in an 800 x 1000 target has ratios 2 and 2.5, so the height shrinks to 800.
// An empty bitmap keeps the whole target, which avoids dividing by zero.
QRect FitToTarget(int targetWidth, int targetHeight, int bitmapWidth, int bitmapHeight) {
  QRect r(0, 0, targetWidth, targetHeight);
  if (bitmapWidth <= 0 || bitmapHeight <= 0) return r;
  const float rw = static_cast<float>(targetWidth) / bitmapWidth;
  const float rh = static_cast<float>(targetHeight) / bitmapHeight;
  if (rh < rw) {
    r.setWidth(static_cast<int>(bitmapWidth * rh));
  } else if (rh > rw) {
    r.setHeight(static_cast<int>(bitmapHeight * rw));
  }
  return r;
}

// The old device is dropped first and the new one stored last, so each early return leaves the
// target without a device.
void OpenDefaultPrinter(PrinterTarget& target) {
  target.device.reset();
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull() || info.printerName().isEmpty()) return;
  auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  if (!printer->isValid() || printer->outputFormat() != QPrinter::NativeFormat) {
    ShowError("没有找到设备");
    return;
  }
  const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
  target.width = static_cast<int>(paper.width());
  target.height = static_cast<int>(paper.height());
  target.scale = 1.0f;
  target.device = std::move(printer);
}

bool PrintBitmap(PrinterTarget& target, const QImage& bitmap, int vw, int vh, double zoom) {
  if (!target.device) return false;
  const QSize size = PrintTargetSize(vw, vh, zoom, target.width, target.height);
  const bool printed = PrintBitmaps(target, {PrintSheet{bitmap, vw, vh, zoom}});
  // Overwritten only after printing, because PrintBitmaps reads the paper size from these fields.
  // Another print needs the target filled again.
  target.width = size.width();
  target.height = size.height();
  return printed;
}

bool PrintBitmaps(PrinterTarget& target, const std::vector<PrintSheet>& sheets) {
  if (!target.device || sheets.empty()) return false;
  QPrinter& printer = *target.device;
  printer.setDocName(QString::fromLatin1(kJobName));
  QPainter painter;
  if (!painter.begin(&printer)) return false;  // the job could not be started
  for (size_t i = 0; i < sheets.size(); ++i) {
    const PrintSheet& sheet = sheets[i];
    // Starting the painter already opens the first page, so a new one is asked for only between
    // sheets.
    if (i > 0 && !printer.newPage()) return false;
    const QSize size = PrintTargetSize(sheet.vw, sheet.vh, sheet.zoom, target.width, target.height);
    const QRect r =
        FitToTarget(size.width(), size.height(), sheet.bitmap.width(), sheet.bitmap.height());
    // Origin: the top-left of the printable area, as the device has it.
    painter.save();
    painter.drawImage(r, sheet.bitmap);
    painter.restore();
  }
  return painter.end();
}

namespace {

// Every page of a document of several pages, as the pages of one job.
int PrintDocumentPages(view::AppState& state) {
  std::vector<OutputPage> pages;
  std::string error;
  // Pages are resolved before a printer is opened, so a failure here starts no job.
  if (!ResolveDocument(SnapshotDocument(state), &pages, &error)) {
    platform::ShowMessage(error, kCaption, platform::MessageIcon::Error, false);
    return 0;
  }
  std::vector<PrintSheet> sheets;
  for (const OutputPage& page : pages) {
    cv::Mat rgb;
    cv::cvtColor(page.pixels, rgb,
                 page.pixels.channels() == 1 ? cv::COLOR_GRAY2RGB : cv::COLOR_BGR2RGB);
    // This QImage only borrows the pixels of `rgb`, with its row step. The deep copy below is
    // needed because `rgb` is gone when the iteration ends.
    QImage bitmap(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                  QImage::Format_RGB888);
    sheets.push_back({bitmap.copy(), page.drawnWidth, page.drawnHeight, page.zoomRatio});
  }
  PrinterTarget target;
  OpenDefaultPrinter(target);
  PrintBitmaps(target, sheets);
  return 1;
}

}  // namespace

int PrintPage(view::AppState& state) {
  if (state.Pages.Count() >= 2) return PrintDocumentPages(state);
  int vw = 0, vh = 0;
  double zoom = 1.0;
  {
    // The lock covers only the work on the image and is released before any message box or
    // printing.
    std::lock_guard<std::mutex> hold(state.PageLock);
    if (!state.PageImage.HasImage()) return 0;
    vw = state.PageImage.CurrentView.Width();
    vh = state.PageImage.CurrentView.Height();
  }
  zoom = state.ZoomRatio;
  const std::string folder = platform::GetProgramFolder();
  if (folder.empty()) return 0;  // GetProgramFolder has said why
  const std::string temp = folder + "/" + kTempName;
  bool saved;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    saved = state.PageImage.Save(temp);
  }
  if (!saved) {
    ShowError("保存图像失败");
    return 0;
  }
  // The page is printed from the JPEG copy, as the file holds it.
  QImageReader reader(QString::fromStdString(temp), "jpeg");
  QImage loaded = reader.read();
  if (loaded.isNull()) {
    ShowError("载入图像失败");
    return 0;
  }
  const QImage bitmap = loaded.convertToFormat(QImage::Format_RGB888);
  PrinterTarget target;
  OpenDefaultPrinter(target);
  PrintBitmap(target, bitmap, vw, vh, zoom);
  // The pixels are in memory by now, so the file is no longer needed.
  std::remove(temp.c_str());
  return 1;
}

}  // namespace files
