/*
 * Builds a repeatable set of artificial scanned pages, each a degraded photograph paired with its
 * exact black-and-white truth, and scores a binarised result against that truth. A clean page is
 * drawn with Qt, blurred and thresholded into the truth; the same blurred page is then shaded,
 * tinted, made noisy and passed through JPEG to become the photograph. Layout, fonts, blur, light
 * and tint all follow from the page's index, and the noise comes from one fixed-seed generator.
 * Text goes through Qt's font system, so a QGuiApplication must exist first, and the pixels depend
 * on the installed fonts.
 */
#include "document_corpus.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kWidth = 1654;  // A4 at 200 dpi
constexpr int kHeight = 2339;
constexpr int kMargin = 150;
constexpr double kPixelsPerPoint = 200.0 / 72.0;

// The page drawing picks from both text lists with an index modulo 4, so each list must keep at
// least four entries.
const char* const kLatin[] = {
    "Please find attached the signed delivery note for order 4471-B, together with the revised "
    "price list that takes effect on the first of next month.",
    "The goods were received in good condition; two cartons of item 118 were short and will be "
    "invoiced separately once the balance has been shipped.",
    "Kindly confirm the new delivery address by return fax, quoting the reference number shown "
    "in the upper right corner of this page.",
    "Payment terms remain thirty days net. Questions about this statement may be addressed to "
    "our accounts department during office hours.",
};
const char* const kChinese[] = {
    "兹寄上已签字的送货单及新价目表，新价格自下月一日起执行，请查收并核对。",
    "货物已收到，外观完好；第一一八号商品少发两箱，待补发后另行开具发票。",
    "请以传真回复确认新的送货地址，并注明本页右上角所示的参考编号，谢谢合作。",
    "付款条件仍为三十天。如对本对账单有疑问，请在办公时间内与财务部联系。",
};

QFont FontOf(const char* family, double points, bool bold = false) {
  QFont font(QString::fromUtf8(family));
  // Sizing in pixels keeps the page independent of the screen's resolution: 9 points become 9 *
  // 200 / 72 = 25 pixels.
  font.setPixelSize(std::max(8, static_cast<int>(std::lround(points * kPixelsPerPoint))));
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// Draws `text` wrapped into the column from `y`; returns the y below it.
int Paragraph(QPainter& painter, const QString& text, const QFont& font, int y) {
  painter.setFont(font);
  const QRect area(kMargin, y, kWidth - 2 * kMargin, kHeight);
  const QRect used = painter.boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft, text);
  painter.drawText(area, Qt::TextWordWrap | Qt::AlignLeft, text);
  // The gap below a paragraph is about one font size, so it grows with the text.
  return used.bottom() + font.pixelSize();
}

// Ruled lines are whole pixels (filled rectangles), as a scanned form's are: an antialiased
// line of odd width on a pixel centre would leave rows exactly half grey, whose truth is a coin
// toss for every method.
int Table(QPainter& painter, int y, int rows, int columns, int lineWidth) {
  const int cellW = (kWidth - 2 * kMargin) / columns;
  const int cellH = 60;
  const int right = kMargin + columns * cellW;
  for (int r = 0; r <= rows; ++r) {
    // The extra `lineWidth` closes the lower right corner, because the last vertical line starts
    // at `right` and extends beyond it.
    painter.fillRect(kMargin, y + r * cellH, right - kMargin + lineWidth, lineWidth, Qt::black);
  }
  for (int c = 0; c <= columns; ++c) {
    painter.fillRect(kMargin + c * cellW, y, lineWidth, rows * cellH, Qt::black);
  }
  painter.setFont(FontOf("DejaVu Sans", 9));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Row 0 is the header; the other cells get numbers computed from their position, so row 1,
      // column 1 reads 48.7.
      const QString text = r == 0 ? QStringLiteral("项目 %1").arg(c + 1)
                                  : QStringLiteral("%1.%2").arg(r * 37 + c * 11).arg(c * 7 % 10);
      painter.drawText(QRect(kMargin + c * cellW, y + r * cellH, cellW, cellH), Qt::AlignCenter,
                       text);
    }
  }
  return y + rows * cellH + 50;
}

// Draws a rule, a caption and a handwriting-like curve, and returns the y below the block. The
// seed changes the height of two of the curve's bends (20 to 44 pixels above `y`) and the pen's
// width (3 or 4).
int Signature(QPainter& painter, int y, int seed) {
  painter.fillRect(kMargin, y + 90, 500, 2, Qt::black);
  painter.setFont(FontOf("Noto Sans CJK SC", 10));
  painter.drawText(kMargin, y + 130, QStringLiteral("签字 / Signature"));
  QPainterPath path;
  path.moveTo(kMargin + 40, y + 70);
  const int lift = 20 + seed % 4 * 8;
  path.cubicTo(kMargin + 90, y - lift, kMargin + 120, y + 110, kMargin + 170, y + 40);
  path.cubicTo(kMargin + 220, y - 10, kMargin + 260, y + 90, kMargin + 330, y + 30);
  path.cubicTo(kMargin + 380, y - lift, kMargin + 400, y + 80, kMargin + 460, y + 60);
  painter.setPen(QPen(Qt::black, 3 + seed % 2, Qt::SolidLine, Qt::RoundCap));
  // With a brush set, drawPath would also fill the open curve.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  return y + 170;
}

// Both rings and the text use one grey level. The caller passes 60 to 90, well below the truth's
// threshold of 128, so solid ink counts as black although it is not pure black.
void Stamp(QPainter& painter, int cx, int cy, int grey) {
  const QColor ink(grey, grey, grey);
  painter.setPen(QPen(ink, 7));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPoint(cx, cy), 150, 150);
  painter.setPen(QPen(ink, 3));
  painter.drawEllipse(QPoint(cx, cy), 128, 128);
  painter.setFont(FontOf("Noto Sans CJK SC", 14, true));
  painter.setPen(ink);
  painter.drawText(QRect(cx - 120, cy - 60, 240, 120), Qt::AlignCenter,
                   QStringLiteral("财务专用章"));
}

cv::Mat DrawCleanPage(int seed) {
  QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
  image.fill(255);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::black);
  const char* latinFamily = seed % 2 ? "DejaVu Serif" : "DejaVu Sans";
  const char* cjkFamily = seed % 2 ? "Noto Serif CJK SC" : "Noto Sans CJK SC";
  int y = kMargin;
  y = Paragraph(painter, QStringLiteral("传真 FAX  No. %1").arg(1000 + seed * 37),
                FontOf(cjkFamily, 20, true), y);
  const double sizes[] = {8, 9, 10, 12, 14};
  // The two sizes step differently through the list, so the pairings vary: seed 0 starts with 8
  // and 9 points, then takes 9 and 12.
  for (int i = 0; i < 4; ++i) {
    const double latinSize = sizes[(seed + i) % 5];
    const double cjkSize = sizes[(seed + 2 * i + 1) % 5];
    y = Paragraph(painter, QString::fromUtf8(kLatin[(seed + i) % 4]),
                  FontOf(latinFamily, latinSize), y);
    y = Paragraph(painter, QString::fromUtf8(kChinese[(seed + i) % 4]), FontOf(cjkFamily, cjkSize),
                  y);
    if (i == 1) y = Table(painter, y, 4 + seed % 3, 4 + seed % 2, 2 + seed % 2);
  }
  y = Signature(painter, y + 20, seed);
  // The outer ring has radius 150, so it ends about 30 pixels below `y`, just above the next
  // paragraph at y + 40.
  Stamp(painter, kWidth - kMargin - 220, y - 120, 60 + seed % 4 * 10);
  y = Paragraph(painter, QString::fromUtf8(kChinese[seed % 4]), FontOf(cjkFamily, 9), y + 40);
  Paragraph(painter, QString::fromUtf8(kLatin[(seed + 3) % 4]), FontOf(latinFamily, 9), y);
  painter.end();
  // The Mat only borrows the QImage's memory, which is freed on return, hence the clone. The
  // stride must be passed because QImage pads its rows to 4 bytes: 1654 pixels take 1656.
  return cv::Mat(kHeight, kWidth, CV_8UC1, image.bits(), image.bytesPerLine()).clone();
}

// Illumination relative to the brightest corner: 1 there, `darkest` at the opposite corner,
// a smooth quadratic fall in between with a soft bend so it is not a plain plane.
cv::Mat IlluminationField(double darkest, int darkCorner) {
  cv::Mat field(kHeight, kWidth, CV_32FC1);
  for (int y = 0; y < kHeight; ++y) {
    float* row = field.ptr<float>(y);
    double v = static_cast<double>(y) / (kHeight - 1);
    // Bit 1 of `darkCorner` flips vertically and bit 0 horizontally: 0 darkens the bottom right, 1
    // the bottom left, 2 the top right, 3 the top left.
    if (darkCorner >= 2) v = 1 - v;
    for (int x = 0; x < kWidth; ++x) {
      double u = static_cast<double>(x) / (kWidth - 1);
      if (darkCorner % 2) u = 1 - u;
      // 0 at the bright corner, 1 at the dark one.
      const double d = std::clamp(0.5 * (u * u + v * v) + 0.1 * std::sin(3.0 * u * v), 0.0, 1.0);
      row[x] = static_cast<float>(1.0 - (1.0 - darkest) * d);
    }
  }
  return field;
}

}  // namespace

std::vector<CorpusPage> MakeDocumentCorpus(int count) {
  std::vector<CorpusPage> pages;
  // One generator serves all pages in turn, so a page's noise also depends on the pages made
  // before it.
  cv::RNG rng(20240611);
  for (int i = 0; i < count; ++i) {
    const cv::Mat clean = DrawCleanPage(i);
    cv::Mat blurred;
    const double sigma = 0.7 + 0.1 * (i % 5);
    cv::GaussianBlur(clean, blurred, cv::Size(0, 0), sigma);
    CorpusPage page;
    page.truth = cv::Mat(blurred.size(), CV_8UC1);
    // The truth is taken after the blur but before light, tint and noise, so it has the
    // photograph's stroke shapes without its disturbances.
    cv::threshold(blurred, page.truth, 127, 255, cv::THRESH_BINARY);  // below 128: black
    // The darkest corner rises evenly from 0.25 on the first page to 0.60 on the last; the max
    // avoids dividing by zero for a single page.
    page.darkestLight = 0.25 + 0.35 * i / std::max(1, count - 1);
    const cv::Mat light = IlluminationField(page.darkestLight, i % 4);
    const bool grey = i % 3 == 2;
    // Channels are in OpenCV's blue, green, red order, so the weaker blue gives a warm, yellowish
    // paper.
    const cv::Scalar tint = grey ? cv::Scalar(0.94) : cv::Scalar(0.82 + 0.02 * (i % 4), 0.90, 0.94);
    cv::Mat blurredF;
    blurred.convertTo(blurredF, CV_32F);
    // Shading and noise stay in floating point, so rounding and clipping to 0..255 happen once, in
    // the conversion to 8 bits.
    cv::Mat lit = blurredF.mul(light);
    cv::Mat photoF;
    if (grey) {
      photoF = lit * tint[0];
    } else {
      std::vector<cv::Mat> channels = {lit * tint[0], lit * tint[1], lit * tint[2]};
      cv::merge(channels, photoF);
    }
    cv::Mat noise(photoF.size(), photoF.type());
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    photoF += noise;
    cv::Mat photo8;
    photoF.convertTo(photo8, CV_8U);
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", photo8, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
    page.photograph = cv::imdecode(jpeg, grey ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
    page.name = "page" + std::to_string(i + 1) + (grey ? " grey" : " colour");
    pages.push_back(std::move(page));
  }
  return pages;
}

// Compares two single-channel images of equal size, counting only the value 0 as black; even a
// level of 1 is white. Both scores are percentages.
CorpusScore ScorePage(const cv::Mat& result, const cv::Mat& truth) {
  const cv::Mat resultBlack = result == 0;
  const cv::Mat truthBlack = truth == 0;
  const double truePositive = cv::countNonZero(resultBlack & truthBlack);
  const double falsePositive = cv::countNonZero(resultBlack & ~truthBlack);
  const double falseNegative = cv::countNonZero(~resultBlack & truthBlack);
  CorpusScore score;
  // The max prevents division by zero when no pixel is black; a blank result on a blank truth
  // therefore scores an F-measure of 0.
  const double precision = truePositive / std::max(1.0, truePositive + falsePositive);
  const double recall = truePositive / std::max(1.0, truePositive + falseNegative);
  // With 80 pixels rightly black, 20 wrongly black and none missed, precision is 0.8 and recall 1,
  // giving about 88.9.
  score.fMeasure = precision + recall > 0 ? 200.0 * precision * recall / (precision + recall) : 0;
  // The share is of the whole page, not of its white area.
  score.wronglyBlack = 100.0 * falsePositive / static_cast<double>(truth.total());
  return score;
}
