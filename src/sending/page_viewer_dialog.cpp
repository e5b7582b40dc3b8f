/*
 * Shows a TIFF fax one page at a time in its own window. The buttons, the keys and the constructor
 * all go through ShowPage, which limits the index, reads that page from disk and hands PageView
 * either the image or a reason to paint. It then brings the page line and the buttons into step
 * with current_. The page count is taken once, at construction, while each page is read anew when
 * shown; scaling happens only at painting, so resizing reads nothing.
 */
#include "sending/page_viewer_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "sending/tiff_pages.h"

namespace sending {

// Paints one page as large as the widget allows, centred on grey, or a reason in its place.
class PageView : public QWidget {
 public:
  explicit PageView(QWidget* parent) : QWidget(parent) { setMinimumSize(200, 200); }

  // A null image is the signal to paint the reason instead.
  void SetPage(QImage image, double aspect, QString reason) {
    image_ = std::move(image);
    aspect_ = aspect;
    reason_ = std::move(reason);
    update();
  }
  const QImage& Image() const { return image_; }

  // Where the page is drawn: the largest rectangle of the page's shape inside the widget.
  QRect PageRect() const {
    if (image_.isNull()) return {};
    // Fax pixels need not be square: 1728 x 1100 at 204 x 98 dpi has an aspect of about 2.08 and
    // is fitted as 1728 x 2290.
    const QSizeF page(image_.width(), image_.height() * aspect_);
    QSizeF fitted = page.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Truncation could leave a very narrow page with a side of 0; one pixel is the least.
    const QSize whole(std::max(1, static_cast<int>(fitted.width())),
                      std::max(1, static_cast<int>(fitted.height())));
    return QRect(QPoint((width() - whole.width()) / 2, (height() - whole.height()) / 2), whole);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    if (image_.isNull()) {
      painter.drawText(rect(), Qt::AlignCenter, reason_);
      return;
    }
    // Smooth scaling keeps the thin strokes of a fax page visible when it is shrunk.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PageRect(), image_);
  }

 private:
  QImage image_;
  double aspect_ = 1.0;  // vertical stretch: x resolution / y resolution
  QString reason_;
};

PageViewerDialog::PageViewerDialog(const std::string& path, QWidget* parent)
    : QDialog(parent), path_(path), count_(TiffPageCount(path)) {
  // A window of its own (also with a parent), which the user moves and sizes freely.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  // The window deletes itself on closing, so it must be created with new, and a pointer to it is
  // dead afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::NonModal);
  setWindowTitle(QStringLiteral("预览 - ") + QFileInfo(QString::fromStdString(path)).fileName());
  resize(620, 820);

  view_ = new PageView(this);
  line_ = new QLabel(this);
  line_->setObjectName(QStringLiteral("pageLine"));
  previous_ = new QPushButton(QStringLiteral("上一页"), this);
  next_ = new QPushButton(QStringLiteral("下一页"), this);
  for (QPushButton* button : {previous_, next_}) {
    // In a QDialog, Enter would otherwise press an auto-default button.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);  // the keys stay with the window
  }
  auto* bar = new QHBoxLayout;
  bar->addWidget(previous_);
  bar->addStretch();
  bar->addWidget(line_);
  bar->addStretch();
  bar->addWidget(next_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(bar);

  connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(current_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { ShowPage(current_ + 1); });
  // Comes last because ShowPage uses the view, the label and both buttons.
  ShowPage(0);
}

void PageViewerDialog::ShowPage(int index) {
  // Callers may pass an index past either end: with 3 pages, 3 becomes 2 and -1 becomes 0. The
  // inner max keeps the upper bound at 0 for an empty file, as clamp needs bounds in order.
  current_ = std::clamp(index, 0, std::max(0, count_ - 1));
  TiffPage page;
  std::string error;
  // With no pages the read is skipped and error stays empty, hence the general text below.
  if (count_ == 0 || !ReadTiffPage(path_, current_, page, error)) {
    if (error.empty()) error = "无法读取传真文件";
    view_->SetPage({}, 1.0, QString::fromStdString(error));
  } else {
    // A missing resolution on either axis falls back to square pixels.
    const double aspect = page.xDpi > 0 && page.yDpi > 0 ? page.xDpi / page.yDpi : 1.0;
    view_->SetPage(std::move(page.image), aspect, {});
  }
  line_->setText(count_ == 0 ? QString()
                             : QStringLiteral("第 %1 / %2 页").arg(current_ + 1).arg(count_));
  previous_->setEnabled(current_ > 0);
  next_->setEnabled(current_ + 1 < count_);
}

// The reference is to the view's own image, whose content changes with the next ShowPage.
const QImage& PageViewerDialog::Shown() const { return view_->Image(); }

QString PageViewerDialog::PageLine() const { return line_->text(); }

void PageViewerDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp:
      ShowPage(current_ - 1);
      return;
    case Qt::Key_PageDown:
      ShowPage(current_ + 1);
      return;
    case Qt::Key_Home:
      ShowPage(0);
      return;
    case Qt::Key_End:
      ShowPage(count_ - 1);
      return;
    default:
      // Leaves the other keys to QDialog, so Escape still closes the window.
      QDialog::keyPressEvent(event);
  }
}

}  // namespace sending
