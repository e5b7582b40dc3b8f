// The cover page: laid out in pixels of the fax page, scaled with its width, drawn with Qt's
// text engine and thresholded to one bit.
#include "sending/cover_page.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <ctime>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace sending {
namespace {

// Sizes below are for the 1686-pixel-wide page and scale with the page's width.
constexpr double kMargin = 110;
constexpr double kTitleSize = 120;
constexpr double kFieldSize = 46;
constexpr double kMessageSize = 42;
constexpr double kSmallestMessageSize = 20;  // about 7 pt at 196 dpi
constexpr double kLogoWidth = 560;
constexpr double kLogoHeight = 220;
constexpr double kRuleWidth = 5;
constexpr double kLineSpacing = 1.2;  // of the font's height
// Anti-aliased edges darker than this become black: text a little bolder, as faxes want it.
constexpr double kInkThreshold = 170;

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QFont CoverFont(double pixelSize, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
  font.setBold(bold);
  return font;
}

// `text` laid out in lines at most `width` pixels wide (at word boundaries, or between any
// two letters where a word is too long, as Chinese text breaks), "\n" starting a new paragraph.
class WrappedText {
 public:
  WrappedText(const QString& text, const QFont& font, qreal width, QPaintDevice* device) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetricsF metrics(font, device);
    lineHeight_ = metrics.height() * kLineSpacing;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
      auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
      layout->setTextOption(option);
      layout->beginLayout();
      for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines_ * lineHeight_));
        ++lines_;
      }
      layout->endLayout();
      paragraphs_.push_back(std::move(layout));
    }
  }

  qreal Height() const { return lines_ * lineHeight_; }

  // Draws the lines whose foot lies above `bottom`; false when some did not fit.
  bool Draw(QPainter& painter, QPointF topLeft, qreal bottom) const {
    for (const auto& layout : paragraphs_) {
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (topLeft.y() + line.y() + lineHeight_ > bottom + 0.5) return false;
        line.draw(&painter, topLeft);
      }
    }
    return true;
  }

 private:
  std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
  qreal lineHeight_ = 0;
  int lines_ = 0;
};

// Draws the logo scaled into the box at the top right; the height used (0 when none).
qreal DrawLogo(QPainter& painter, const QString& path, const QRectF& box, std::string* note) {
  if (path.isEmpty()) return 0;
  QImageReader reader(path);
  const QImage logo = reader.read();
  if (logo.isNull()) {
    if (note) {
      *note = "封面的标志图像无法读取（" + path.toStdString() + "：" +
              reader.errorString().toStdString() + "），封面上略去了标志";
    }
    return 0;
  }
  const QSizeF size = QSizeF(logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
  const QRectF target(box.right() - size.width(), box.top(), size.width(), size.height());
  painter.drawImage(target, logo);
  return size.height();
}

struct Field {
  QString label;
  QString value;
};

std::vector<Field> CoverFields(const CoverPage& cover) {
  QString recipient = Text(cover.recipientName);
  if (!cover.recipientNumber.empty()) {
    recipient += recipient.isEmpty() ? Text(cover.recipientNumber)
                                     : QStringLiteral("（%1）").arg(Text(cover.recipientNumber));
  }
  std::vector<Field> fields = {{QStringLiteral("收件人："), recipient},
                               {QStringLiteral("发件人："), Text(cover.sender)}};
  const Field optional[] = {{QStringLiteral("公司："), Text(cover.company)},
                            {QStringLiteral("电话："), Text(cover.phone)},
                            {QStringLiteral("传真："), Text(cover.fax)}};
  for (const Field& field : optional) {
    if (!field.value.isEmpty()) fields.push_back(field);
  }
  fields.push_back({QStringLiteral("日期："), Text(cover.date)});
  fields.push_back(
      {QStringLiteral("页数："), QStringLiteral("共 %1 页（含封面）").arg(cover.pageCount)});
  fields.push_back({QStringLiteral("主题："), Text(cover.subject)});
  return fields;
}

// The message below `top`, in the largest size from kMessageSize down that fits above
// `bottom`; false when even the smallest did not (the lines that fit are drawn).
bool DrawMessage(QPainter& painter, const QString& message, QRectF area, double scale,
                 QPaintDevice* device) {
  for (double size = kMessageSize;; size -= 2) {
    const bool last = size - 2 < kSmallestMessageSize;
    WrappedText text(message, CoverFont(size * scale), area.width(), device);
    if (text.Height() <= area.height() || last) {
      return text.Draw(painter, area.topLeft(), area.bottom());
    }
  }
}

cv::Mat OneBit(const QImage& page) {
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                     static_cast<size_t>(grey.bytesPerLine()));
  cv::Mat out;
  cv::threshold(view, out, kInkThreshold, 255, cv::THRESH_BINARY);  // a new buffer: owns its pixels
  return out;
}

}  // namespace

cv::Mat RenderCoverPage(const CoverPage& cover, std::string* note) {
  if (note) note->clear();
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (note) *note = "无法绘制封面：程序没有启动文字绘制（QGuiApplication）";
    return {};
  }
  if (cover.width < 200 || cover.height < 200 || cover.width > 20000 || cover.height > 20000) {
    if (note) *note = "封面大小无效";
    return {};
  }
  QImage page(cover.width, cover.height, QImage::Format_RGB32);
  if (page.isNull()) {
    if (note) *note = "内存不足，无法绘制封面";
    return {};
  }
  page.fill(Qt::white);
  const double scale = cover.width / static_cast<double>(kCoverWidth);
  const qreal margin = kMargin * scale;
  const qreal left = margin;
  const qreal right = cover.width - margin;
  const qreal bottom = cover.height - margin;
  {
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::black);

    // Heading: the title at the left, the logo at the right, a rule under the taller.
    const QFont titleFont = CoverFont(kTitleSize * scale, true);
    painter.setFont(titleFont);
    const qreal titleHeight = QFontMetricsF(titleFont, &page).height();
    painter.drawText(QRectF(left, margin, right - left, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("传  真"));
    const qreal logoHeight = DrawLogo(
        painter, Text(cover.logoPath),
        QRectF(right - kLogoWidth * scale, margin, kLogoWidth * scale, kLogoHeight * scale), note);
    qreal y = margin + std::max(titleHeight, logoHeight) + 30 * scale;
    const qreal rule = kRuleWidth * scale;
    painter.fillRect(QRectF(left, y, right - left, rule), Qt::black);
    y += rule + 40 * scale;

    // The fields: labels in a column, values wrapped beside them.
    const QFont fieldFont = CoverFont(kFieldSize * scale);
    const QFont labelFont = CoverFont(kFieldSize * scale, true);
    const qreal labelWidth =
        QFontMetricsF(labelFont, &page).horizontalAdvance(QStringLiteral("收件人：")) + 10 * scale;
    for (const Field& field : CoverFields(cover)) {
      WrappedText label(field.label, labelFont, labelWidth, &page);
      WrappedText value(field.value, fieldFont, right - left - labelWidth, &page);
      label.Draw(painter, QPointF(left, y), bottom);
      value.Draw(painter, QPointF(left + labelWidth, y), bottom);
      y += std::max(label.Height(), value.Height()) + 12 * scale;
    }
    y += 20 * scale;
    painter.fillRect(QRectF(left, y, right - left, rule), Qt::black);
    y += rule + 40 * scale;

    WrappedText heading(QStringLiteral("传真正文："), labelFont, right - left, &page);
    heading.Draw(painter, QPointF(left, y), bottom);
    y += heading.Height() + 10 * scale;
    if (!DrawMessage(painter, Text(cover.message), QRectF(left, y, right - left, bottom - y), scale,
                     &page) &&
        note) {
      const std::string cut = "传真正文太长，封面上只写得下开头部分";
      *note = note->empty() ? cut : *note + "；" + cut;
    }
  }
  return OneBit(page);
}

std::string CoverDateToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900) + "年" + std::to_string(local.tm_mon + 1) + "月" +
         std::to_string(local.tm_mday) + "日";
}

std::unique_ptr<QGuiApplication> StartWindowlessTextRendering() {
  if (QCoreApplication::instance()) return nullptr;
  // Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 3;
  static char name[] = "varnel-fax";
  static char option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace sending
