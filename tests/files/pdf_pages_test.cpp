// Opening PDF documents as pages: PDFs made by gs and tiff2pdf rendered in colour at the asked
// resolution, the resolution from settings.ini, the files refused (no partial result), and
// cancelling between pages.
#include "files/pdf_pages.h"

#include <QDir>
#include <cstdio>

#include "document_fixtures.h"
#include "files/pdf_writer.h"
#include "platform/settings.h"
#include "support/fax_pages.h"

namespace {

// Each test builds its PDFs in the fixture's folder, reads them with ReadPdfPages and checks the
// DocumentRead that comes back. A read ends in one of three ways here: pages with Ok() true, an
// error text with no pages, or the cancelled flag with neither pages nor error. Rendered pages are
// checked by size and by sampled pixels or band averages, with small tolerances. The resolution is
// passed as an argument or, when left out, taken from settings.ini, so the settings test has to
// restore the shared settings before it ends.
class PdfPagesTest : public FilesTest {};

// Whether the BGR pixel is within 8 of `expected` on every channel.
::testing::AssertionResult Near(const cv::Mat& page, int x, int y, cv::Vec3b expected) {
  // Mat::at takes the row first, hence (y, x).
  const cv::Vec3b p = page.at<cv::Vec3b>(y, x);
  for (int c = 0; c < 3; ++c) {
    // The uchar operands are promoted to int, so a channel below the expected one gives a negative
    // difference instead of wrapping round.
    if (std::abs(p[c] - expected[c]) > 8) {
      return ::testing::AssertionFailure()
             << "(" << x << "," << y << ") is " << p << ", expected " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PdfPagesTest, PagesOfDifferentSizesRenderInColourAtTheResolution) {
  ASSERT_TRUE(MakePdf(kThreePagesPostScript, Path("three.pdf")));
  std::vector<std::pair<int, int>> calls;
  const files::DocumentRead read =
      files::ReadPdfPages(Path("three.pdf"), 144, [&](int done, int count) {
        // Returning true lets the read go on to the next page.
        calls.emplace_back(done, count);
        return true;
      });
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.pages.size(), 3u);
  const cv::Size sizes[] = {{600, 400}, {400, 800}, {288, 288}};  // points * 144 / 72
  for (size_t i = 0; i < 3; ++i) {
    const files::DocumentPage& page = read.pages[i];
    EXPECT_EQ(page.image.type(), CV_8UC3);
    EXPECT_EQ(page.image.size(), sizes[i]) << "page " << i + 1;
    EXPECT_EQ(page.dpiX, 144);
    EXPECT_EQ(page.dpiY, 144);
  }
  EXPECT_TRUE(Near(read.pages[0].image, 20, 20, {0, 0, 255}));    // red
  EXPECT_TRUE(Near(read.pages[0].image, 300, 200, {255, 0, 0}));  // the blue square
  EXPECT_TRUE(Near(read.pages[0].image, 300, 20, {0, 0, 255}));   // above the square: red
  EXPECT_TRUE(Near(read.pages[1].image, 200, 400, {0, 255, 0}));
  EXPECT_TRUE(Near(read.pages[2].image, 144, 144, {128, 128, 128}));
  // The callback gets the number of pages finished, counted from 1, and the total, once per page
  // and in order.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(PdfPagesTest, FaxPagesConvertedByTiff2pdf) {
  test_support::FaxPagesSpec spec;
  // 816 pixels at 204 dpi are 4 inches, so the two axes have different resolutions and only a
  // render that respects both gives 400 x 300.
  spec.width = 816;
  spec.height = 588;  // 3 inches at 196 dpi
  ASSERT_TRUE(test_support::WriteFaxPages(Path("fax.tif"), spec));
  ASSERT_TRUE(RunTool("tiff2pdf", {"-o", QString::fromStdString(Path("fax.pdf")),
                                   QString::fromStdString(Path("fax.tif"))}));
  const files::DocumentRead read = files::ReadPdfPages(Path("fax.pdf"), 100);
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.pages.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const cv::Mat& page = read.pages[k].image;
    EXPECT_NEAR(page.cols, 400, 1);  // 816 / 204 inches at 100 dpi
    EXPECT_NEAR(page.rows, 300, 1);
    // Page k has the k-th of three horizontal bands black.
    for (int band = 0; band < 3; ++band) {
      // Each band is 100 rows high. Leaving out 10 rows at either end keeps blurred or shifted
      // band edges out of the mean; band 1 is measured over rows 110 to 189. The last one ends at
      // row 289, so a page of 299 rows still contains it.
      const cv::Scalar mean = cv::mean(page(cv::Rect(0, band * 100 + 10, page.cols, 80)));
      EXPECT_NEAR(mean[0], band == k ? 0 : 255, 2) << "page " << k + 1 << " band " << band;
    }
  }
}

TEST_F(PdfPagesTest, ResolutionFromSettings) {
  ASSERT_TRUE(MakePdf(kThreePagesPostScript, Path("three.pdf")));
  // The test's folder is the program folder, where settings.ini is read.
  auto writeSettings = [&](const std::string& text) {
    WriteBytes(Path("settings.ini"), std::vector<char>(text.begin(), text.end()));
    platform::ReloadSettings();
  };
  writeSettings("[document]\npdf_dpi=36\n");  // below the range: the built-in 200 stays
  EXPECT_EQ(files::PdfRenderDpi(), 200);
  writeSettings("[document]\npdf_dpi=72\n");
  // No resolution is passed, so the 72 from settings.ini applies: one pixel per point, 300 x 200
  // for the first page.
  const files::DocumentRead read = files::ReadPdfPages(Path("three.pdf"));
  // The file goes and the settings are reloaded before the assertions, because a failed ASSERT
  // leaves the test at once and would leave 72 dpi loaded for later tests.
  QFile::remove(QString::fromStdString(Path("settings.ini")));
  platform::ReloadSettings();
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.pages.size(), 3u);
  EXPECT_EQ(read.pages[0].image.size(), cv::Size(300, 200));
  EXPECT_EQ(read.pages[0].dpiX, 72);
}

// A well-formed PDF whose page tree has no pages, written with the program's own writer.
void WriteEmptyPdf(const std::string& path) {
  // A failed ASSERT returns from this helper only, not from the test calling it, which is also why
  // it returns void.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  files::PdfWriter pdf(file);
  // Both object numbers are reserved first, so the catalogue can name the tree by number whatever
  // order they are written in.
  const int catalogue = pdf.Reserve();
  const int tree = pdf.Reserve();
  pdf.WriteObject(tree, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.WriteObject(catalogue, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  EXPECT_TRUE(pdf.Finish(catalogue));
  std::fclose(file);
}

TEST_F(PdfPagesTest, RefusedFilesGiveNoPagesAndSayWhy) {
  ASSERT_TRUE(MakePdf(kThreePagesPostScript, Path("three.pdf")));
  const std::vector<char> whole = ReadBytes(Path("three.pdf"));
  // The half cut off includes the end, where a PDF keeps its cross-reference table and trailer.
  WriteBytes(Path("truncated.pdf"),
             std::vector<char>(whole.begin(), whole.begin() + whole.size() / 2));
  std::vector<char> garbage(4000);
  // A fixed state gives the same garbage on every run. The Mat below only wraps the vector's
  // memory, so randu fills the vector itself, with bytes 0 to 255.
  cv::theRNG().state = 7;
  cv::randu(cv::Mat(1, 4000, CV_8UC1, garbage.data()), 0, 256);
  WriteBytes(Path("garbage.pdf"), garbage);
  const std::string head = "%PDF-1.4\n";
  // Overwrites the first 9 bytes and leaves the rest random, so garbage.pdf has to be written
  // before this.
  std::copy(head.begin(), head.end(), garbage.begin());
  WriteBytes(Path("header-only.pdf"), garbage);
  ASSERT_TRUE(MakePdf(kThreePagesPostScript, Path("locked.pdf"),
                      {"-sOwnerPassword=owner", "-sUserPassword=user"}));
  WriteEmptyPdf(Path("empty.pdf"));
  ASSERT_TRUE(MakePdf("<< /PageSize [1000 1000] >> setpagedevice showpage\n", Path("big.pdf")));
  WriteBytes(Path("zero.pdf"), {});
  QDir(dir.path()).mkdir("folder.pdf");

  struct Case {
    const char* name;
    int dpi;
    const char* why;
  };
  // The two bad resolutions use three.pdf, which opens normally, so only the resolution can be the
  // cause.
  const Case cases[] = {
      {"missing.pdf", 200, "文件不存在"},
      {"folder.pdf", 200, "不是普通文件"},
      {"zero.pdf", 200, "文件已损坏，或不是PDF文件"},
      {"truncated.pdf", 200, "文件已损坏，或不是PDF文件"},
      {"garbage.pdf", 200, "文件已损坏，或不是PDF文件"},
      {"header-only.pdf", 200, "文件已损坏，或不是PDF文件"},
      {"locked.pdf", 200, "文件受密码保护"},
      {"empty.pdf", 200, "文件中没有页面"},
      {"three.pdf", 71, "分辨率 71 dpi 不可用"},
      {"three.pdf", 1201, "分辨率 1201 dpi 不可用"},
      {"big.pdf", 720, "第1页在 720 dpi 下过大"},  // 10000 pixels on a side
  };
  for (const Case& c : cases) {
    const files::DocumentRead read = files::ReadPdfPages(Path(c.name), c.dpi);
    EXPECT_TRUE(read.pages.empty()) << c.name;
    EXPECT_FALSE(read.cancelled) << c.name;
    // The whole text is compared, prefix and reason, so a file refused for the wrong reason fails
    // too.
    EXPECT_EQ(read.error, std::string("打开PDF文件失败：") + c.why) << c.name;
  }
}

TEST_F(PdfPagesTest, CancelAfterAPageGivesNothing) {
  ASSERT_TRUE(MakePdf(kThreePagesPostScript, Path("three.pdf")));
  int calls = 0;
  const files::DocumentRead read = files::ReadPdfPages(Path("three.pdf"), 72, [&](int, int) {
    ++calls;
    return false;
  });
  // One call out of three pages: the read stops at the first false, and the page already rendered
  // is dropped as well.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(read.cancelled);
  EXPECT_TRUE(read.error.empty());
  EXPECT_TRUE(read.pages.empty());
  // Ok() is false although the error is empty, so callers need the cancelled flag to tell a cancel
  // from a failure.
  EXPECT_FALSE(read.Ok());
}

}  // namespace
