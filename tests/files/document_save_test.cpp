// Saving documents: a mixed document (black-and-white, grey, colour pages) written as a
// multi-page TIFF and as a PDF, checked in the file (libtiff tags, the PDF's objects and
// cross-reference offsets) and read back; refusals and write failures leave no file behind.
#include "files/document_save.h"

#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <regex>

#include "document_fixtures.h"
#include "files/pdf_pages.h"
#include "files/tiff_pages.h"

namespace {

std::vector<files::DocumentPage> MixedDocument() {
  return {
      {BlackWhitePage(400, 300), 200, 200},
      {GreyPage(300, 200), 200, 200},
      {ColourPage(320, 240), 200, 200},
      {BlackWhitePage(408, 98), 204, 98},  // a fax page of normal resolution
  };
}

class DocumentSaveTest : public FilesTest {
 protected:
  // The names in the test's folder, so a left-over temporary file shows.
  QStringList Names() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

struct DirectoryTags {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, compression = 0, photometric = 0;
  float xres = 0, yres = 0;
};

std::vector<DirectoryTags> ReadTags(const std::string& path) {
  std::vector<DirectoryTags> tags;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return tags;
  do {
    DirectoryTags t;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &t.xres);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &t.yres);
    tags.push_back(t);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return tags;
}

TEST_F(DocumentSaveTest, MixedDocumentAsTiffRoundTrips) {
  const auto pages = MixedDocument();
  std::string error;
  ASSERT_TRUE(files::SaveDocument(pages, Path("doc.tif"), &error)) << error;
  EXPECT_EQ(Names(), QStringList{"doc.tif"});

  const std::vector<DirectoryTags> tags = ReadTags(Path("doc.tif"));
  ASSERT_EQ(tags.size(), 4u);
  for (int i : {0, 3}) {  // black-and-white: one bit, Group 4
    EXPECT_EQ(tags[i].bits, 1);
    EXPECT_EQ(tags[i].samples, 1);
    EXPECT_EQ(tags[i].compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(tags[i].photometric, PHOTOMETRIC_MINISWHITE);
  }
  EXPECT_EQ(tags[1].compression, COMPRESSION_JPEG);
  EXPECT_EQ(tags[1].samples, 1);
  EXPECT_EQ(tags[2].compression, COMPRESSION_JPEG);
  EXPECT_EQ(tags[2].samples, 3);
  EXPECT_EQ(tags[3].xres, 204.0f);
  EXPECT_EQ(tags[3].yres, 98.0f);

  const files::DocumentRead read = files::ReadTiffPages(Path("doc.tif"));
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.pages.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const cv::Mat& got = read.pages[i].image;
    ASSERT_EQ(got.type(), pages[i].image.type()) << "page " << i + 1;
    ASSERT_EQ(got.size(), pages[i].image.size()) << "page " << i + 1;
    EXPECT_EQ(read.pages[i].dpiX, pages[i].dpiX);
    EXPECT_EQ(read.pages[i].dpiY, pages[i].dpiY);
  }
  EXPECT_EQ(cv::norm(read.pages[0].image, pages[0].image, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(read.pages[3].image, pages[3].image, cv::NORM_INF), 0.0);
  EXPECT_LT(MeanDifference(read.pages[1].image, pages[1].image), 2.0);
  EXPECT_LT(MeanDifference(read.pages[2].image, pages[2].image), 3.0);
}

// Checks the cross-reference table: every entry's offset starts "<n> 0 obj", and startxref
// points at "xref". Poppler would rebuild a wrong table silently, so reading back proves nothing.
void ExpectOffsetsRight(const std::string& pdf) {
  const size_t start = pdf.rfind("startxref\n");
  ASSERT_NE(start, std::string::npos);
  const size_t table = std::stoul(pdf.substr(start + 10));
  ASSERT_EQ(pdf.compare(table, 5, "xref\n"), 0);
  const std::regex heading(R"(xref\n0 (\d+)\n)");
  std::smatch match;
  const std::string rest = pdf.substr(table);
  ASSERT_TRUE(std::regex_search(rest, match, heading));
  const int count = std::stoi(match[1]);
  size_t entry = table + match.length(0);
  EXPECT_EQ(pdf.substr(entry, 20), "0000000000 65535 f \n");
  for (int n = 1; n < count; ++n) {
    entry += 20;
    const std::string line = pdf.substr(entry, 20);
    ASSERT_EQ(line.substr(10), " 00000 n \n") << "entry " << n;
    const size_t offset = std::stoul(line.substr(0, 10));
    const std::string object = std::to_string(n) + " 0 obj";
    EXPECT_EQ(pdf.compare(offset, object.size(), object), 0) << "object " << n;
  }
}

// Whether every black pixel of each picture (below 128) has a black pixel of the other within
// one pixel, and the two agree on black or white elsewhere.
::testing::AssertionResult SameWithinAPixel(const cv::Mat& rendered, const cv::Mat& original) {
  cv::Mat a = rendered < 128, b = original < 128, grownA, grownB;
  const cv::Mat square = cv::Mat::ones(3, 3, CV_8UC1);
  cv::dilate(a, grownA, square);
  cv::dilate(b, grownB, square);
  const int strayA = cv::countNonZero(a & ~grownB), strayB = cv::countNonZero(b & ~grownA);
  if (strayA == 0 && strayB == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << strayA << " black pixels rendered far from the page's, "
                                       << strayB << " of the page's missing";
}

TEST_F(DocumentSaveTest, MixedDocumentAsPdfRoundTrips) {
  const auto pages = MixedDocument();
  std::string error;
  ASSERT_TRUE(files::SaveDocument(pages, Path("doc.pdf"), &error)) << error;
  EXPECT_EQ(Names(), QStringList{"doc.pdf"});

  const std::vector<char> bytes = ReadBytes(Path("doc.pdf"));
  const std::string pdf(bytes.begin(), bytes.end());
  ExpectOffsetsRight(pdf);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = pdf.find(what); at != std::string::npos; at = pdf.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 400 /Rows 300 >>"), 1u);
  EXPECT_EQ(count("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 408 /Rows 98 >>"), 1u);
  EXPECT_EQ(count("/BitsPerComponent 1"), 2u);
  EXPECT_EQ(count("/DCTDecode"), 2u);
  EXPECT_EQ(count("/MediaBox [0 0 144.00 108.00]"), 1u);  // 400 x 300 px at 200 dpi
  EXPECT_EQ(count("/MediaBox [0 0 144.00 72.00]"), 1u);   // 408 x 98 px at 204 x 98 dpi

  const files::DocumentRead read = files::ReadPdfPages(Path("doc.pdf"), 200);
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.pages.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(read.pages[i].image.size(), pages[i].image.size()) << "page " << i + 1;
  }
  EXPECT_EQ(read.pages[3].image.size(), cv::Size(400, 200));  // 2 x 1 inch at 200 dpi
  cv::Mat grey;
  cv::cvtColor(read.pages[0].image, grey, cv::COLOR_BGR2GRAY);
  // Poppler's drawing of an image may move an edge by a pixel, so the rendered page is checked
  // to within one pixel; the stored image itself is checked exactly below.
  EXPECT_TRUE(SameWithinAPixel(grey, pages[0].image));
  cv::cvtColor(read.pages[1].image, grey, cv::COLOR_BGR2GRAY);
  EXPECT_LT(MeanDifference(grey, pages[1].image), 4.0);
  EXPECT_LT(MeanDifference(read.pages[2].image, pages[2].image), 4.0);
}

// The data of the first stream whose dictionary contains `key`.
std::vector<uint8_t> StreamWith(const std::string& pdf, const std::string& key) {
  const size_t at = pdf.find(key);
  if (at == std::string::npos) return {};
  const size_t lengthAt = pdf.find("/Length ", at);
  const size_t start = pdf.find(">>\nstream\n", at);
  if (lengthAt == std::string::npos || start == std::string::npos) return {};
  const size_t length = std::stoul(pdf.substr(lengthAt + 8));
  const size_t data = start + 10;
  if (pdf.compare(data + length, 11, "\nendstream\n") != 0) return {};
  return std::vector<uint8_t>(pdf.begin() + data, pdf.begin() + data + length);
}

// The Group 4 image in the PDF is the page exactly: its data, put in a TIFF strip as it is,
// decodes with libtiff to the same pixels.
TEST_F(DocumentSaveTest, PdfGroup4DataIsThePageExactly) {
  const cv::Mat page = BlackWhitePage(333, 257);  // a width that is not a multiple of 8
  std::string error;
  ASSERT_TRUE(files::SaveDocument({{page, 300, 300}}, Path("bw.pdf"), &error)) << error;
  const std::vector<char> bytes = ReadBytes(Path("bw.pdf"));
  std::vector<uint8_t> g4 = StreamWith(std::string(bytes.begin(), bytes.end()), "/CCITTFaxDecode");
  ASSERT_FALSE(g4.empty());
  TIFF* tiff = TIFFOpen(Path("g4.tif").c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 333);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 257);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 257);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // /BlackIs1 false: the coding's white runs are white, as in a min-is-white TIFF.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  ASSERT_EQ(TIFFWriteRawStrip(tiff, 0, g4.data(), static_cast<tmsize_t>(g4.size())),
            static_cast<tmsize_t>(g4.size()));
  TIFFClose(tiff);
  const files::DocumentRead read = files::ReadTiffPages(Path("g4.tif"));
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.pages.size(), 1u);
  EXPECT_EQ(cv::norm(read.pages[0].image, page, cv::NORM_INF), 0.0);
}

TEST_F(DocumentSaveTest, RefusedDocumentsWriteNothing) {
  cv::Mat deep(20, 20, CV_16UC1, cv::Scalar(0));
  struct Case {
    const char* label;
    std::vector<files::DocumentPage> pages;
    std::string name;
    std::string why;
  };
  const Case cases[] = {
      {"no pages", {}, "a.pdf", "文档没有页面"},
      {"16-bit",
       {{GreyPage(20, 20), 200, 200}, {deep, 200, 200}},
       "a.tif",
       "第2页不是8位灰度或彩色图像"},
      {"empty", {{cv::Mat(), 200, 200}}, "a.tif", "第1页不是8位灰度或彩色图像"},
      {"no dpi", {{GreyPage(20, 20), 0, 200}}, "a.pdf", "第1页的分辨率无效"},
      {"png",
       {{GreyPage(20, 20), 200, 200}},
       "a.png",
       "只能保存为TIFF（.tif、.tiff）或PDF（.pdf）文件"},
      {"no extension",
       {{GreyPage(20, 20), 200, 200}},
       "a",
       "只能保存为TIFF（.tif、.tiff）或PDF（.pdf）文件"},
      {"no folder", {{GreyPage(20, 20), 200, 200}}, "none/a.pdf", "文件夹不存在"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(files::SaveDocument(c.pages, Path(c.name), &error)) << c.label;
    EXPECT_EQ(error, "保存文档失败：" + Path(c.name) + "\n" + c.why) << c.label;
    EXPECT_TRUE(Names().isEmpty()) << c.label << ": " << Names().join(" ").toStdString();
  }
}

TEST_F(DocumentSaveTest, UpperCaseExtensionsTakeTheirFormat) {
  const std::vector<files::DocumentPage> pages = {{BlackWhitePage(64, 64), 200, 200}};
  std::string error;
  ASSERT_TRUE(files::SaveDocument(pages, Path("a.TIFF"), &error)) << error;
  ASSERT_TRUE(files::SaveDocument(pages, Path("a.Pdf"), &error)) << error;
  EXPECT_EQ(ReadTags(Path("a.TIFF")).size(), 1u);
  EXPECT_EQ(ReadBytes(Path("a.Pdf"))[1], 'P');
}

// A write that fails part-way (the file size limit reached, as a full disk would) leaves the
// file that was there untouched and no temporary file.
TEST_F(DocumentSaveTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  const std::vector<files::DocumentPage> pages = {{NoisePage(600, 600), 200, 200},
                                                  {BlackWhitePage(600, 600), 200, 200}};
  for (const char* name : {"old.pdf", "old.tif"}) {
    WriteBytes(Path(name), {'o', 'l', 'd'});
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
    rlimit small = saved;
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool saved_ok = files::SaveDocument(pages, Path(name), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok) << name;
    EXPECT_EQ(error.rfind("保存文档失败：" + Path(name) + "\n", 0), 0u) << error;
    EXPECT_NE(error.find("写入"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(Path(name)), (std::vector<char>{'o', 'l', 'd'})) << name;
    EXPECT_EQ(Names(), QStringList{name});
    QFile::remove(QString::fromStdString(Path(name)));
  }
}

}  // namespace
