// varnel-fax render: the same fax, byte for byte apart from DateTime, as the editor's writer
// makes for the page opened and fitted at 100 %; and what it refuses.
#include <sys/stat.h>
#include <tiffio.h>

#include <QProcess>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>

#include "cli_fixture.h"
#include "sending/fax_tiff_writer.h"
#include "support/big_png.h"
#include "support/peak_memory.h"

namespace {

using cli_test::CliRun;

// A photograph-like page: smooth shading, edges and some noise, so every threshold stage has
// work to do and a wrong sample position changes bits.
cv::Mat PhotoPage(int width, int height) {
  cv::Mat page(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      page.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>((x * 255) / width),
                                           static_cast<uint8_t>((y * 255) / height),
                                           static_cast<uint8_t>(((x + y) * 97) & 0xFF));
    }
  }
  cv::circle(page, {width / 2, height / 2}, std::min(width, height) / 3, {20, 20, 20}, 25);
  cv::putText(page, "FAX 0123", {width / 10, height / 4}, cv::FONT_HERSHEY_SIMPLEX, width / 400.0,
              {0, 0, 0}, std::max(2, width / 300));
  cv::Mat noise(height, width, CV_8UC3);
  cv::theRNG().state = 7;
  cv::randn(noise, 0, 12);
  page += noise;
  return page;
}

// Writes a TIFF with a resolution pair (the open sequence reads it from ".tif" files).
void WriteTiffWithResolution(const std::string& path, const cv::Mat& page, int rx, int ry) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.cols);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.rows);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rows);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(rx));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(ry));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  cv::Mat rgb;
  cv::cvtColor(page, rgb, cv::COLOR_BGR2RGB);
  for (int y = 0; y < rgb.rows; ++y) TIFFWriteScanline(tiff, rgb.ptr(y), y, 0);
  TIFFClose(tiff);
}

// The DateTime text ("YYYY:MM:DD HH:MM:SS") blanked out.
std::string WithoutDateTime(const std::string& bytes) {
  static const std::regex dateTime("[ 0-9]{4}:[0-9]{2}:[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(bytes, dateTime, "####:##:## ##:##:##");
}

struct RenderCase {
  const char* name;
  const char* file;
  int width, height;
  int resolutionX, resolutionY;  // stored in the file (TIFF only); 0: none
  // The drawn size the editor's fit gives this page at 100 %, worked out by hand from the fit
  // rule: A4-like proportions (after the resolution) fill 793 x 1123, larger pages are 793
  // wide, smaller ones keep their size.
  int drawnWidth, drawnHeight;
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

class RenderTest : public CliTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderTest, SameFaxAsTheEditorsWriter) {
  const RenderCase& c = GetParam();
  const std::string image = Path(c.file);
  const cv::Mat page = PhotoPage(c.width, c.height);
  if (c.resolutionX != 0) {
    WriteTiffWithResolution(image, page, c.resolutionX, c.resolutionY);
  } else {
    ASSERT_TRUE(cv::imwrite(image, page));
  }

  const CliRun run = Run({"render", image, "-o", Path("out/fax.tif")});
  // The output's folder must exist; render does not make folders.
  EXPECT_EQ(run.exitCode, 1) << run;
  std::filesystem::create_directories(Path("out"));
  const CliRun rendered = Run({"render", c.file, "-o", "out/fax.tif"});  // relative paths
  ASSERT_EQ(rendered.exitCode, 0) << rendered;
  EXPECT_EQ(rendered.out, "");

  // The editor's writer on the same page (decoded the same way, in colour).
  QTemporaryDir writerFolder;
  const sending::FaxTiffResult expected =
      sending::WriteFaxTiff(cv::imread(image, cv::IMREAD_COLOR), c.resolutionX, c.resolutionY,
                            c.drawnWidth, c.drawnHeight, 1.0, writerFolder.path().toStdString());
  ASSERT_TRUE(expected.ok) << expected.error;
  const std::string got = cli_test::ReadBytes(Path("out/fax.tif"));
  const std::string want = cli_test::ReadBytes(expected.tiffPath);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(WithoutDateTime(got) == WithoutDateTime(want));
  EXPECT_NE(WithoutDateTime(got), got);  // a DateTime was there to blank

  // Only the fax is left in the output's folder: no temporary folder or JPEG.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("out")),
                          std::filesystem::directory_iterator()),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RenderTest,
    ::testing::Values(
        // 4000 x 3000 photograph: 793 wide, 3000 * 793 / 4000 = 594.75 -> 594 high.
        RenderCase{"LandscapePhotoJpeg", "photo.jpg", 4000, 3000, 0, 0, 793, 594},
        // A4 at 150 dpi (proportion 0.707): the whole sheet.
        RenderCase{"A4Png", "sheet.png", 1240, 1754, 0, 0, 793, 1123},
        // Smaller than the sheet: drawn at its own size.
        RenderCase{"SmallBmp", "small.bmp", 600, 400, 0, 0, 600, 400},
        // 1400 x 1000 at 200 x 100 dpi is 7 x 10 inches: A4-like only through the resolution.
        RenderCase{"TiffWithResolution", "scan.tif", 1400, 1000, 200, 100, 793, 1123}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// Several images make one fax, a page each in the order given: the same fax, byte for byte
// apart from DateTime, as the editor's writer makes of those pages opened and fitted at 100 %.
TEST_F(CliTest, SeveralImagesBecomeOneFaxOfTheirPages) {
  struct Page {
    const char* file;
    int width, height;
    int drawnWidth, drawnHeight;  // as in the table above
  };
  const Page pages[] = {{"photo.jpg", 4000, 3000, 793, 594},
                        {"small.bmp", 600, 400, 600, 400},
                        {"sheet.png", 1240, 1754, 793, 1123}};
  std::vector<sending::FaxPageInput> inputs;
  for (const Page& page : pages) {
    ASSERT_TRUE(cv::imwrite(Path(page.file), PhotoPage(page.width, page.height)));
    inputs.push_back({cv::imread(Path(page.file), cv::IMREAD_COLOR), 0, 0, page.drawnWidth,
                      page.drawnHeight, 1.0});
  }
  std::filesystem::create_directories(Path("out"));
  const CliRun run = Run({"render", "photo.jpg", "small.bmp", "sheet.png", "-o", "out/fax.tif"});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out, "");

  QTemporaryDir writerFolder;
  const sending::FaxDocumentResult expected =
      sending::WriteFaxDocument(inputs, writerFolder.path().toStdString());
  ASSERT_TRUE(expected.ok) << expected.error;
  const std::string got = cli_test::ReadBytes(Path("out/fax.tif"));
  const std::string want = cli_test::ReadBytes(expected.tiffPath);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(WithoutDateTime(got) == WithoutDateTime(want));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("out")),
                          std::filesystem::directory_iterator()),
            1);
}

// A PDF of two pages (made by Ghostscript) and a photograph: a fax of three pages, the PDF's
// pages in order.
TEST_F(CliTest, APdfAmongTheFilesGivesAllItsPages) {
  cli_test::WriteBytes(Path("two.ps"), cli_test::PostScriptPage() + cli_test::PostScriptPage());
  QProcess gs;
  gs.start("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                  QString::fromStdString("-sOutputFile=" + Path("two.pdf")),
                  QString::fromStdString(Path("two.ps"))});
  if (!gs.waitForStarted(10000)) GTEST_SKIP() << "gs cannot be started";
  ASSERT_TRUE(gs.waitForFinished(60000));
  ASSERT_EQ(gs.exitCode(), 0) << gs.readAllStandardError().toStdString();
  ASSERT_TRUE(cv::imwrite(Path("photo.jpg"), PhotoPage(1200, 900)));
  const CliRun run = Run({"render", "two.pdf", "photo.jpg", "-o", "fax.tif"});
  ASSERT_EQ(run.exitCode, 0) << run;
  TIFF* tiff = TIFFOpen(Path("fax.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  std::vector<uint32_t> widths;
  do {
    uint32_t width = 0;
    uint16_t page = 0, count = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page, &count);
    EXPECT_EQ(page, widths.size() + 1);
    EXPECT_EQ(count, 3);
    widths.push_back(width);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  EXPECT_EQ(widths.size(), 3u);
}

// One file that cannot be a page spoils the fax: nothing is written, and the file is named.
TEST_F(CliTest, SeveralImagesWithOneUnusableWriteNothing) {
  ASSERT_TRUE(cv::imwrite(Path("a.png"), PhotoPage(300, 400)));
  cli_test::WriteBytes(Path("broken.jpg"), std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
  cli_test::WriteBytes(Path("letter.ps"), cli_test::PostScriptPage());
  const struct {
    const char* second;
    const char* errorText;
  } cases[] = {{"broken.jpg", "载入图像失败：broken.jpg"},
               {"letter.ps", "letter.ps：不是图像"},
               {"none.png", "none.png："}};
  for (const auto& c : cases) {
    const CliRun run = Run({"render", "a.png", c.second, "a.png", "-o", "fax.tif"});
    EXPECT_EQ(run.exitCode, 1) << run;
    EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run;
    EXPECT_FALSE(std::filesystem::exists(Path("fax.tif")));
  }
}

struct RefusedCase {
  const char* name;
  const char* file;
  std::string content;
  bool exists;  // false: no file at all
  const char* errorText;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RenderRefusedTest : public CliTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RenderRefusedTest, FailsWithStatusOneAndWritesNothing) {
  const RefusedCase& c = GetParam();
  std::string content = c.content;
  if (std::string(c.name) == "TruncatedJpeg") {
    // A whole photograph's JPEG cut in the middle of its data: the decoder would fill the rest
    // with grey, the editor refuses it.
    std::vector<uchar> encoded;
    ASSERT_TRUE(cv::imencode(".jpg", PhotoPage(800, 600), encoded));
    content.assign(encoded.begin(), encoded.begin() + encoded.size() / 2);
  }
  if (c.exists) cli_test::WriteBytes(Path(c.file), content);
  const CliRun run = Run({"render", c.file, "-o", "fax.tif"});
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run;
  EXPECT_FALSE(std::filesystem::exists(Path("fax.tif")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RenderRefusedTest,
    ::testing::Values(
        RefusedCase{"Missing", "none.jpg", "", false, "none.jpg"},
        RefusedCase{"PostScript", "letter.ps", cli_test::PostScriptPage(), true, "不是图像"},
        RefusedCase{"Text", "notes.jpg", "just some words\n", true, "不是图像"},
        // Begins like a JPEG, but no decoder can read it.
        RefusedCase{"TruncatedJpeg", "cut.jpg", "", true, "载入图像失败"},
        RefusedCase{"BrokenJpeg", "broken.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), true,
                    "载入图像失败"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(CliTest, RenderOfAnUnreadableFileFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ASSERT_TRUE(cv::imwrite(Path("locked.png"), PhotoPage(100, 100)));
  chmod(Path("locked.png").c_str(), 0);
  const CliRun run = Run({"render", "locked.png", "-o", "fax.tif"});
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_FALSE(std::filesystem::exists(Path("fax.tif")));
}

// A 32000 x 32000 picture in a small PNG is refused from its header like any picture of 10000
// pixels or more on a side, without the 3 GB its decoding would take (a bound on the child's
// peak memory that only catches "decoded it whole", not a speed check).
TEST_F(CliTest, RenderRefusesAHugePictureBeforeDecodingIt) {
  ASSERT_TRUE(test_support::WriteWhitePng(Path("huge.png"), 32000, 32000));
  const CliRun run = Run({"render", "huge.png", "-o", "fax.tif"});
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find("huge.png"), std::string::npos) << run;
  EXPECT_FALSE(std::filesystem::exists(Path("fax.tif")));
  const int64_t childPeak = test_support::PeakResidentBytes(RUSAGE_CHILDREN);
  EXPECT_GT(childPeak, 0);
  EXPECT_LT(childPeak, int64_t{1} << 30);
}

}  // namespace
