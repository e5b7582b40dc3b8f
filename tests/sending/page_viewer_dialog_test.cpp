// The page viewer that previews a fax: pages read one at a time with libtiff, turned with the
// buttons and the keys, drawn to fit the window with the fax's own aspect; files it cannot
// show are said to be so instead of being decoded whole.
#include "sending/page_viewer_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>

#include "sending/tiff_pages.h"
#include "support/fax_pages.h"
#include "support/file_bytes.h"

namespace {

using sending::PageViewerDialog;
using test_support::FaxPagesSpec;

class TiffPagesTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  QTemporaryDir dir_;
};

// Which band of `pages` is black on `image` (a page written by WriteFaxPages); -1 when none
// or more than one.
int BlackBand(const QImage& image, int pages) {
  int found = -1;
  for (int band = 0; band < pages; ++band) {
    const int y = image.height() * (2 * band + 1) / (2 * pages);
    if (qGray(image.pixel(image.width() / 2, y)) < 64) {
      if (found >= 0) return -1;
      found = band;
    }
  }
  return found;
}

TEST_F(TiffPagesTest, EachPageIsReadAloneWithItsResolution) {
  const std::string path = Path("fax.tif");
  ASSERT_TRUE(test_support::WriteFaxPages(path, {.pages = 3, .width = 320, .height = 300}));
  ASSERT_EQ(sending::TiffPageCount(path), 3);
  for (int index = 0; index < 3; ++index) {
    sending::TiffPage page;
    std::string error;
    ASSERT_TRUE(sending::ReadTiffPage(path, index, page, error)) << error;
    EXPECT_EQ(page.image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(page.image.size(), QSize(320, 300));
    EXPECT_EQ(BlackBand(page.image, 3), index);
    EXPECT_FLOAT_EQ(page.xDpi, 204);
    EXPECT_FLOAT_EQ(page.yDpi, 196);
  }
  for (int missing : {-1, 3}) {
    sending::TiffPage page;
    std::string error;
    EXPECT_FALSE(sending::ReadTiffPage(path, missing, page, error)) << missing;
    EXPECT_EQ(error, "传真文件没有这一页");
    EXPECT_TRUE(page.image.isNull());
  }
}

TEST_F(TiffPagesTest, NoTiffAndAHugePageAreRefusedWithoutDecoding) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;
    int pages;
    const char* error;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) { return true; }, 0, "无法读取传真文件"},
      {"not a TIFF",
       [](const std::string& p) {
         test_support::WriteBytes(p, "%PDF-1.4 not a fax");
         return true;
       },
       0, "无法读取传真文件"},
      // 400 million pixels in a file of a few kilobytes: refused from the header.
      {"huge page",
       [](const std::string& p) {
         return test_support::WriteFaxPages(p, {.pages = 1, .width = 20000, .height = 20000});
       },
       1, "传真页面的大小无效"},
  };
  for (const Case& c : cases) {
    const std::string path = Path(c.name);
    ASSERT_TRUE(c.make(path)) << c.name;
    EXPECT_EQ(sending::TiffPageCount(path), c.pages) << c.name;
    sending::TiffPage page;
    std::string error;
    EXPECT_FALSE(sending::ReadTiffPage(path, 0, page, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

class PageViewerTest : public TiffPagesTest {};

void Press(QWidget* widget, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

TEST_F(PageViewerTest, PagesTurnWithTheButtonsAndTheKeysAndStopAtTheEnds) {
  const std::string path = Path("fax.tif");
  ASSERT_TRUE(test_support::WriteFaxPages(path, {.pages = 3, .width = 320, .height = 300}));
  PageViewerDialog viewer(path);
  viewer.show();
  EXPECT_EQ(viewer.windowTitle(), "预览 - fax.tif");
  EXPECT_EQ(viewer.windowModality(), Qt::NonModal);
  ASSERT_EQ(viewer.PageCount(), 3);

  struct Step {
    const char* what;
    std::function<void()> act;
    int page;
  };
  const Step steps[] = {
      {"opened", [] {}, 0},
      {"上一页 on the first page", [&] { viewer.PreviousButton()->click(); }, 0},
      {"下一页", [&] { viewer.NextButton()->click(); }, 1},
      {"Page Down", [&] { Press(&viewer, Qt::Key_PageDown); }, 2},
      {"Page Down on the last page", [&] { Press(&viewer, Qt::Key_PageDown); }, 2},
      {"Page Up", [&] { Press(&viewer, Qt::Key_PageUp); }, 1},
      {"Home", [&] { Press(&viewer, Qt::Key_Home); }, 0},
      {"End", [&] { Press(&viewer, Qt::Key_End); }, 2},
      {"上一页", [&] { viewer.PreviousButton()->click(); }, 1},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(viewer.CurrentPage(), step.page) << step.what;
    EXPECT_EQ(viewer.PageLine(), QStringLiteral("第 %1 / 3 页").arg(step.page + 1)) << step.what;
    EXPECT_EQ(BlackBand(viewer.Shown(), 3), step.page) << step.what;
    EXPECT_EQ(viewer.PreviousButton()->isEnabled(), step.page > 0) << step.what;
    EXPECT_EQ(viewer.NextButton()->isEnabled(), step.page < 2) << step.what;
  }
  EXPECT_TRUE(viewer.isVisible()) << "the keys turn pages, they do not close the viewer";
}

// The box around what was painted apart from the grey background.
QRect PaintedPage(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != QColor(128, 128, 128)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST_F(PageViewerTest, ThePageFitsTheWindowWithTheFaxsOwnAspect) {
  // A fax of standard resolution: 204 x 98 dpi, so its pixels are twice as tall as wide and
  // the sheet is drawn 1728 : 2412 (A4), not 1728 : 1160.
  const std::string path = Path("fax.tif");
  ASSERT_TRUE(test_support::WriteFaxPages(
      path, {.pages = 1, .width = 1728, .height = 1160, .xDpi = 204, .yDpi = 98}));
  PageViewerDialog viewer(path);
  viewer.show();
  QWidget* view = nullptr;
  for (QWidget* child : viewer.findChildren<QWidget*>()) {
    if (!view || child->width() * child->height() > view->width() * view->height()) view = child;
  }
  ASSERT_NE(view, nullptr);
  const double sheet = 1728.0 / (1160.0 * 204 / 98);
  for (QSize size : {QSize(500, 800), QSize(900, 420)}) {
    viewer.resize(size);
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    const QRect page = PaintedPage(shot);
    ASSERT_FALSE(page.isEmpty()) << size.width();
    EXPECT_NEAR(static_cast<double>(page.width()) / page.height(), sheet, 0.02) << size.width();
    // As large as the window allows: it touches two opposite edges of the view.
    EXPECT_TRUE(page.width() >= shot.width() - 1 || page.height() >= shot.height() - 1)
        << size.width() << ": " << page.width() << " x " << page.height();
  }
}

TEST_F(PageViewerTest, AFileItCannotReadIsSaidSoAndNothingTurns) {
  const std::string path = Path("broken.tif");
  test_support::WriteBytes(path, "II*\0 not really");
  PageViewerDialog viewer(path);
  viewer.show();
  EXPECT_EQ(viewer.PageCount(), 0);
  EXPECT_TRUE(viewer.Shown().isNull());
  EXPECT_EQ(viewer.PageLine(), "");
  EXPECT_FALSE(viewer.PreviousButton()->isEnabled());
  EXPECT_FALSE(viewer.NextButton()->isEnabled());
  Press(&viewer, Qt::Key_PageDown);
  EXPECT_EQ(viewer.CurrentPage(), 0);
}

}  // namespace
