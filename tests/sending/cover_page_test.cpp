// The cover page: what the renderer draws where, the message wrapped rather than cut, the logo,
// and the faxes made with it (the cover as page 1, the document's pages unchanged behind it).
#include "sending/cover_page.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sending/cover_faxes.h"
#include "sending/tiff_pages.h"
#include "support/fax_pages.h"

namespace {

using sending::CoverFaxes;
using sending::CoverPage;
using sending::CoverRecipient;

CoverPage Sample() {
  CoverPage cover;
  cover.recipientNumber = "01012345678";
  cover.sender = "alice@varnel.example";
  cover.company = "瓦内尔贸易有限公司";
  cover.phone = "010-8888 1234";
  cover.date = "2026年12月18日";
  cover.pageCount = 4;
  cover.subject = "报价单 Quotation";
  cover.message = "你好";
  return cover;
}

cv::Mat Render(const CoverPage& cover, std::string* note = nullptr) {
  std::string ignored;
  cv::Mat page = sending::RenderCoverPage(cover, note ? note : &ignored);
  EXPECT_FALSE(page.empty()) << (note ? *note : ignored);
  return page;
}

// The rows of `page` (0 black) within `area` holding ink, gathered into bands of text lines
// (rows apart by more than `gap` start a new band).
int InkBands(const cv::Mat& page, cv::Rect area, int gap = 4) {
  int bands = 0;
  int lastInk = -gap - 1;
  for (int y = area.y; y < area.y + area.height; ++y) {
    if (cv::countNonZero(page(cv::Rect(area.x, y, area.width, 1)) == 0) == 0) continue;
    if (y - lastInk > gap) ++bands;
    lastInk = y;
  }
  return bands;
}

// How many pixels differ. Two drawings of one cover in one process can differ by a few edge
// pixels of anti-aliased letters thresholded to one bit, depending on what was drawn before.
int Differing(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::compare(a, b, diff, cv::CMP_NE);
  return cv::countNonZero(diff);
}
constexpr int kSameDrawing = 300;

cv::Rect Changed(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::compare(a, b, diff, cv::CMP_NE);
  return cv::boundingRect(diff);
}

TEST(CoverPageTest, IsAOneBitPageOfTheAskedSize) {
  CoverPage cover = Sample();
  cover.width = 1728;
  cover.height = 2292;
  const cv::Mat page = Render(cover);
  EXPECT_EQ(page.type(), CV_8UC1);
  EXPECT_EQ(page.size(), cv::Size(1728, 2292));
  EXPECT_EQ(cv::countNonZero(page == 0) + cv::countNonZero(page == 255), page.total());
  EXPECT_GT(cv::countNonZero(page == 0), 1000);  // there is text

  cover.width = 50;
  std::string note;
  EXPECT_TRUE(sending::RenderCoverPage(cover, &note).empty());
  EXPECT_NE(note, "");
}

// A name drawn changes the recipient's line and nothing else: the line is near the top, one
// text line high, and the page below it (subject, message) is unchanged.
TEST(CoverPageTest, RecipientNameIsDrawnOnItsLine) {
  CoverPage cover = Sample();
  const cv::Mat without = Render(cover);
  cover.recipientName = "张三 Zhang San";
  const cv::Mat with = Render(cover);
  const cv::Rect changed = Changed(without, with);
  ASSERT_FALSE(changed.empty());
  EXPECT_LT(changed.y + changed.height, with.rows / 3);
  EXPECT_LT(changed.height, 120);  // one line of 46-pixel letters
  EXPECT_GT(cv::countNonZero(with(changed) == 0), cv::countNonZero(without(changed) == 0));

  // Every field that changes changes the page.
  for (auto field : {&CoverPage::sender, &CoverPage::subject, &CoverPage::date, &CoverPage::fax}) {
    CoverPage other = Sample();
    other.*field = "Varnel 测试 42";
    EXPECT_FALSE(Changed(without, Render(other)).empty());
  }
  CoverPage count = Sample();
  count.pageCount = 12;
  EXPECT_FALSE(Changed(without, Render(count)).empty());
}

// A long message of Chinese and Latin text runs over as many lines as it needs, inside the
// margins, and is told as cut only when even the smallest letters do not fit.
TEST(CoverPageTest, LongMessageWrapsOntoMoreLines) {
  CoverPage cover = Sample();
  const cv::Mat shortPage = Render(cover);
  for (int i = 0; i < 8; ++i)
    cover.message += "请在收到后回电确认 Please confirm receipt by phone. ";
  cover.message += "\n最后一段 The end.";
  std::string note;
  const cv::Mat longPage = Render(cover, &note);
  EXPECT_EQ(note, "");
  const cv::Rect changed = Changed(shortPage, longPage);
  ASSERT_FALSE(changed.empty());
  EXPECT_GE(InkBands(longPage, changed), 7);  // six or so wrapped lines and the last paragraph
  // Nothing runs into the right margin (110 pixels) or off the page.
  const cv::Rect margin(longPage.cols - 100, 0, 100, longPage.rows);
  EXPECT_EQ(cv::countNonZero(longPage(margin) == 0), 0);

  std::string words;
  for (int i = 0; i < 400; ++i) words += "传真正文很长 long text ";
  cover.message = words;
  const cv::Mat cut = Render(cover, &note);
  EXPECT_NE(note.find("传真正文太长"), std::string::npos) << note;
  const cv::Rect foot(0, cut.rows - 100, cut.cols, 100);
  EXPECT_EQ(cv::countNonZero(cut(foot) == 0), 0);  // nothing drawn into the bottom margin
}

class CoverFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const {
    return dir_.filePath(name.c_str()).toStdString();
  }

  // A page of `path` as one-channel pixels.
  static cv::Mat Page(const std::string& path, int index) {
    sending::TiffPage page;
    std::string error;
    EXPECT_TRUE(sending::ReadTiffPage(path, index, page, error)) << error;
    const QImage grey = page.image.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                   grey.bytesPerLine())
        .clone();
  }

  QTemporaryDir dir_;
};

TEST_F(CoverFilesTest, LogoIsDrawnTopRightAndAMissingOneLeftOutWithANote) {
  QImage logo(300, 120, QImage::Format_RGB32);
  logo.fill(Qt::black);
  ASSERT_TRUE(logo.save(QString::fromStdString(Path("logo.png"))));
  CoverPage cover = Sample();
  const cv::Mat plain = Render(cover);
  cover.logoPath = Path("logo.png");
  std::string note;
  const cv::Mat withLogo = Render(cover, &note);
  EXPECT_EQ(note, "");
  // The logo's box: right of the title, above the heading's rule (a tall logo moves the rest
  // of the page down).
  const cv::Rect box(withLogo.cols / 2, 110, withLogo.cols / 2 - 110, 150);
  EXPECT_GT(cv::countNonZero(withLogo(box) == 0), 300 * 100);
  EXPECT_EQ(cv::countNonZero(plain(box) == 0), 0);

  cover.logoPath = Path("no-such-logo.png");
  const cv::Mat missing = Render(cover, &note);
  EXPECT_NE(note.find("no-such-logo.png"), std::string::npos) << note;
  EXPECT_NE(note.find("略去"), std::string::npos) << note;
  EXPECT_TRUE(Changed(plain, missing).empty());  // the rest of the cover as without a logo
}

TEST_F(CoverFilesTest, CoverIsPageOneBeforeTheDocumentsPagesUnchanged) {
  const std::string document = Path("output.tif");
  ASSERT_TRUE(test_support::WriteFaxPages(document, {.pages = 3}));
  CoverPage common = Sample();
  common.pageCount = 0;  // counted by Make
  std::string folder;
  {
    CoverFaxes faxes;
    ASSERT_TRUE(faxes.Make(document, {{"", "01012345678"}}, common)) << faxes.Error();
    const std::string fax = faxes.For(0);
    folder = std::filesystem::path(fax).parent_path().parent_path();
    EXPECT_EQ(std::filesystem::path(fax).filename(), "output.tif");
    ASSERT_EQ(sending::TiffPageCount(fax), 4);

    // Page 1 is the cover of this recipient, counting 4 pages, at the document's size.
    CoverPage expected = Sample();
    expected.width = 1728;
    expected.height = 2292;
    EXPECT_LT(Differing(Page(fax, 0), Render(expected)), kSameDrawing);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(Changed(Page(fax, i + 1), Page(document, i)).empty()) << "page " << i + 2;
    }
    sending::TiffPage first;
    std::string error;
    ASSERT_TRUE(sending::ReadTiffPage(fax, 1, first, error));
    EXPECT_NEAR(first.yDpi, 196, 0.01);  // the document's resolution kept
  }
  EXPECT_FALSE(std::filesystem::exists(folder));  // the faxes go with their owner
}

TEST_F(CoverFilesTest, OneCoverPerRecipientWhenTheNamesDiffer) {
  const std::string document = Path("job.tif");
  ASSERT_TRUE(test_support::WriteFaxPages(document, {.pages = 1}));
  const CoverPage common = Sample();

  CoverFaxes named;
  ASSERT_TRUE(
      named.Make(document, {{"bob", "bob@example.test"}, {"carol", "carol@example.test"}}, common));
  EXPECT_EQ(named.Count(), 2u);
  ASSERT_NE(named.For(0), named.For(1));
  for (int i = 0; i < 2; ++i) {
    const std::string fax = named.For(i);
    ASSERT_EQ(sending::TiffPageCount(fax), 2);
    CoverPage expected = common;
    expected.recipientName = i == 0 ? "bob" : "carol";
    expected.recipientNumber = i == 0 ? "bob@example.test" : "carol@example.test";
    expected.pageCount = 2;
    expected.width = 1728;
    expected.height = 2292;
    EXPECT_LT(Differing(Page(fax, 0), Render(expected)), kSameDrawing) << expected.recipientName;
  }

  // Numbers alone (no names): one fax whose cover names both.
  CoverFaxes numbers;
  ASSERT_TRUE(numbers.Make(document, {{"", "01012345678"}, {"", "02087654321"}}, common));
  EXPECT_EQ(numbers.Count(), 1u);
  EXPECT_EQ(numbers.For(0), numbers.For(1));
  CoverPage both = common;
  both.recipientNumber = "01012345678、02087654321";
  both.pageCount = 2;
  both.width = 1728;
  both.height = 2292;
  EXPECT_LT(Differing(Page(numbers.For(0), 0), Render(both)), kSameDrawing);
}

TEST_F(CoverFilesTest, StandardResolutionDocumentKeepsItsGrid) {
  const std::string document = Path("standard.tif");
  ASSERT_TRUE(test_support::WriteFaxPages(document, {.pages = 1, .height = 1146, .yDpi = 98}));
  CoverFaxes faxes;
  ASSERT_TRUE(faxes.Make(document, {{"", "0101"}}, Sample())) << faxes.Error();
  const cv::Mat cover = Page(faxes.For(0), 0);
  EXPECT_EQ(cover.size(), cv::Size(1728, 1146));
  EXPECT_GT(cv::countNonZero(cover == 0), 1000);
}

TEST_F(CoverFilesTest, ADocumentThatIsNoFaxIsRefused) {
  const std::string text = Path("note.txt");
  std::ofstream(text) << "not a fax";
  CoverFaxes faxes;
  EXPECT_FALSE(faxes.Make(text, {{"", "0101"}}, Sample()));
  EXPECT_NE(faxes.Error().find("note.txt"), std::string::npos) << faxes.Error();
}

}  // namespace
