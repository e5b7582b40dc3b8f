// Printing: the size rules, the failures, and real prints. A private cupsd (support/cups_server.h)
// takes the job on a queue whose device is a file; Qt's own PDF output checks the placement
// where cupsd cannot run. Ghostscript renders what came out, and the picture's box is measured.
#include "files/print_page.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "file_fixtures.h"
#include "support/cups_server.h"

namespace {

constexpr int kRenderDpi = 144;

// What Ghostscript makes of a PostScript or PDF file: one grey picture per page.
std::vector<cv::Mat> RenderPages(const std::string& file, const std::string& folder) {
  QDir(QString::fromStdString(folder)).mkpath(".");
  QProcess gs;
  gs.start("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                  "-r" + QString::number(kRenderDpi),
                  QString::fromStdString("-sOutputFile=" + folder + "/page%d.png"),
                  QString::fromStdString(file)});
  if (!gs.waitForFinished(60000) || gs.exitCode() != 0) return {};
  std::vector<cv::Mat> pages;
  for (int i = 1;; ++i) {
    const std::string name = folder + "/page" + std::to_string(i) + ".png";
    if (!QFileInfo::exists(QString::fromStdString(name))) break;
    const cv::Mat page = cv::imread(name, cv::IMREAD_GRAYSCALE);
    if (page.empty()) break;
    pages.push_back(page);
  }
  return pages;
}

// The box of the dark pixels, in rendered pixels.
cv::Rect DarkBox(const cv::Mat& page) {
  cv::Mat dark;
  cv::threshold(page, dark, 128, 255, cv::THRESH_BINARY_INV);
  std::vector<cv::Point> points;
  cv::findNonZero(dark, points);
  return points.empty() ? cv::Rect() : cv::boundingRect(points);
}

// Where the picture must land, in rendered pixels: drawn at (0, 0, r) on the printable area of
// a device with the given resolution, whose printable area starts at `origin` (device pixels
// from the paper's corner).
cv::Rect ExpectedBox(const QRect& r, QPointF origin, int resolution) {
  const double f = static_cast<double>(kRenderDpi) / resolution;
  return cv::Rect(cvRound(origin.x() * f), cvRound(origin.y() * f), cvRound(r.width() * f),
                  cvRound(r.height() * f));
}

void ExpectBoxNear(const cv::Rect& actual, const cv::Rect& expected) {
  const int tolerance = 3;  // rendered pixels (1.5 points)
  EXPECT_NEAR(actual.x, expected.x, tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.width, expected.width, tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.height, expected.height, tolerance) << actual << " vs " << expected;
}

// `target` prints into the PDF file `path` on A4 with margins of 10 and 15 mm, its paper size
// in device pixels noted as the default printer's would be.
void UsePdfPrinter(files::PrinterTarget& target, const std::string& path) {
  target.device = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinter& pdf = *target.device;
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(QString::fromStdString(path));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(10, 15, 10, 15), QPageLayout::Millimeter);
  const QRectF paper = pdf.paperRect(QPrinter::DevicePixel);
  target.width = static_cast<int>(paper.width());
  target.height = static_cast<int>(paper.height());
}

class PrintTest : public FilesTest {
 protected:
  void SetUp() override {
    // Before any printer is made: no test reaches the system's CUPS server.
    cups = &PrivateCups::Shared();
  }

  // A black page of `size` shown in a view of `view` window pixels.
  void ShowPage(cv::Size size, cv::Size view) {
    std::lock_guard<std::mutex> hold(state.PageLock);
    state.PageImage.Image() = cv::Mat(size, CV_8UC3, cv::Scalar::all(0));
    state.PageImage.SetSource(std::as_const(state.PageImage).Image());
    state.PageImage.CurrentView = view::ViewRect{103, 55, 103 + view.width, 55 + view.height};
  }

  bool TempExists() { return QFileInfo::exists(QString::fromStdString(Path("temp.jpg"))); }

  PrivateCups* cups = nullptr;
};

}  // namespace

TEST(PrintSize, TargetSizeMeasuresTheViewAgainstA4) {
  struct Case {
    int vw, vh;
    double zoom;
    int physicalWidth, physicalHeight;
    QSize target;
  };
  const Case cases[] = {
      {793, 1123, 1.0, 4961, 7016, {4954, 7016}},   // 794, not 793: one column short
      {1586, 2246, 2.0, 4961, 7016, {4954, 7016}},  // zoomed in: same print
      {397, 562, 0.5, 4961, 7016, {4961, 7022}},
      {793, 595, 1.0, 2480, 3508, {2476, 1858}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files::PrintTargetSize(c.vw, c.vh, c.zoom, c.physicalWidth, c.physicalHeight),
              c.target)
        << c.vw << "x" << c.vh << " at " << c.zoom;
  }
}

TEST(PrintSize, FitKeepsTheBitmapsProportions) {
  struct Case {
    int W, H, w, h;
    QRect fitted;
  };
  const Case cases[] = {
      {4954, 7016, 1654, 2339, {0, 0, 4954, 7005}},  // full width, height scaled
      {4954, 7016, 2339, 1654, {0, 0, 4954, 3503}},  // wide page on a portrait sheet
      {4954, 7016, 500, 2000, {0, 0, 1754, 7016}},   // narrow page: full height
      {1000, 2000, 100, 200, {0, 0, 1000, 2000}},    // equal ratios: unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files::FitToTarget(c.W, c.H, c.w, c.h), c.fitted) << c.w << "x" << c.h;
  }
}

TEST_F(PrintTest, WithoutPageNothingHappens) {
  EXPECT_EQ(files::PrintPage(state), 0);
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_FALSE(TempExists());
}

// "temp.jpg" cannot be written (a folder of that name is in the way): the box, nothing printed.
TEST_F(PrintTest, UnwritableTemporaryFileIsReported) {
  ShowPage(cv::Size(40, 30), cv::Size(40, 30));
  ASSERT_TRUE(QDir(dir.path()).mkdir("temp.jpg"));
  EXPECT_EQ(files::PrintPage(state), 0);
  const auto shown = messages.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "保存图像失败");
  EXPECT_EQ(shown[0].caption, "提示");
  EXPECT_EQ(shown[0].icon, platform::MessageIcon::Error);
  EXPECT_FALSE(shown[0].owned);
}

// "temp.jpg" is written but cannot be read back (here: more memory than the reader may take):
// the box, nothing printed, and the file stays for the user to look at.
TEST_F(PrintTest, UnreadableTemporaryFileIsReportedAndKept) {
  ShowPage(cv::Size(1200, 1000), cv::Size(400, 333));
  const int limit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(1);  // megabytes; the page needs about 5
  const int printed = files::PrintPage(state);
  QImageReader::setAllocationLimit(limit);
  EXPECT_EQ(printed, 0);
  const auto shown = messages.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "载入图像失败");
  EXPECT_EQ(shown[0].caption, "提示");
  EXPECT_EQ(shown[0].icon, platform::MessageIcon::Error);
  EXPECT_FALSE(shown[0].owned);
  EXPECT_TRUE(TempExists());
}

TEST_F(PrintTest, NoDefaultPrinterPrintsNothingSilentlyAndCleansUp) {
  if (cups->Running()) {
    ASSERT_TRUE(cups->RemoveQueue()) << cups->Why();
  }
  ShowPage(cv::Size(40, 30), cv::Size(40, 30));
  EXPECT_EQ(files::PrintPage(state), 1);
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_FALSE(TempExists());
}

// The whole command through the private CUPS server: one page, the page's picture at the
// computed size from the top-left of the printable area.
TEST_F(PrintTest, PrintsOnePageOnTheDefaultPrinter) {
  if (!cups->Running()) GTEST_SKIP() << "private cupsd could not start: " << cups->Why();
  ASSERT_TRUE(cups->AddDefaultQueue()) << cups->Why();
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  ASSERT_FALSE(info.isNull()) << "Qt does not see the private server's default queue";
  QPrinter probe(info, QPrinter::HighResolution);
  const QRectF paper = probe.paperRect(QPrinter::DevicePixel);
  const QRectF printable = probe.pageRect(QPrinter::DevicePixel);

  ShowPage(cv::Size(400, 300), cv::Size(600, 450));
  EXPECT_EQ(files::PrintPage(state), 1);
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_FALSE(TempExists());

  const std::string postscript = cups->WaitForOutput(90);
  ASSERT_FALSE(postscript.empty()) << "no output from the queue";
  const std::string outFile = Path("printed.ps");
  WriteBytes(outFile, std::vector<char>(postscript.begin(), postscript.end()));
  const std::vector<cv::Mat> pages = RenderPages(outFile, Path("rendered"));
  ASSERT_EQ(pages.size(), 1u);
  const QSize target = files::PrintTargetSize(600, 450, 1.0, static_cast<int>(paper.width()),
                                              static_cast<int>(paper.height()));
  const QRect r = files::FitToTarget(target.width(), target.height(), 400, 300);
  ExpectBoxNear(DarkBox(pages[0]),
                ExpectedBox(r, printable.topLeft() - paper.topLeft(), probe.resolution()));
}

// The drawing itself through Qt's PDF output: a wide page on a portrait sheet gets the full
// target width, from the top-left of the printable area.
TEST_F(PrintTest, BitmapLandsAtTheTopLeftOfThePrintableArea) {
  files::PrinterTarget target;
  UsePdfPrinter(target, Path("print.pdf"));
  const QPrinter& pdf = *target.device;
  const QRectF paper = pdf.paperRect(QPrinter::DevicePixel);
  const QRectF printable = pdf.pageRect(QPrinter::DevicePixel);

  QImage bitmap(300, 100, QImage::Format_RGB888);
  bitmap.fill(Qt::black);
  ASSERT_TRUE(PrintBitmap(target, bitmap, 500, 400, 1.0));
  const QRect r = files::FitToTarget(target.width, target.height, 300, 100);
  EXPECT_EQ(r.width(), target.width);

  const std::vector<cv::Mat> pages = RenderPages(Path("print.pdf"), Path("rendered"));
  ASSERT_EQ(pages.size(), 1u);
  ExpectBoxNear(DarkBox(pages[0]),
                ExpectedBox(r, printable.topLeft() - paper.topLeft(), pdf.resolution()));
}

// A document's pages in one job: a sheet each, every page placed by its own view size.
TEST_F(PrintTest, SeveralPagesPrintAsTheSheetsOfOneJob) {
  files::PrinterTarget target;
  UsePdfPrinter(target, Path("pages.pdf"));
  const QPrinter& pdf = *target.device;
  const QRectF paper = pdf.paperRect(QPrinter::DevicePixel);
  const QRectF printable = pdf.pageRect(QPrinter::DevicePixel);

  std::vector<files::PrintSheet> sheets;
  for (const QSize size : {QSize(300, 100), QSize(100, 300), QSize(200, 200)}) {
    QImage bitmap(size, QImage::Format_RGB888);
    bitmap.fill(Qt::black);
    sheets.push_back({bitmap, size.width() * 2, size.height() * 2, 1.0});
  }
  ASSERT_TRUE(files::PrintBitmaps(target, sheets));
  const std::vector<cv::Mat> pages = RenderPages(Path("pages.pdf"), Path("rendered"));
  ASSERT_EQ(pages.size(), sheets.size());
  for (size_t i = 0; i < sheets.size(); ++i) {
    const QSize size =
        files::PrintTargetSize(sheets[i].vw, sheets[i].vh, 1.0, target.width, target.height);
    const QRect r = files::FitToTarget(size.width(), size.height(), sheets[i].bitmap.width(),
                                       sheets[i].bitmap.height());
    ExpectBoxNear(DarkBox(pages[i]),
                  ExpectedBox(r, printable.topLeft() - paper.topLeft(), pdf.resolution()));
  }
}
