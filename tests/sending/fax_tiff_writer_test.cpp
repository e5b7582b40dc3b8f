// The fax writer end to end, on real files in a temporary folder: the TIFF is read back with
// libtiff (tags, strip, pixels) and its bits compared with the test's own nearest-neighbour
// resample, JPEG round trip and threshold; failures leave no fax and no temporary files.
#include "sending/fax_tiff_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fax_tiff_fixture.h"

namespace {

namespace fs = std::filesystem;
using fax_test::Bit;
using fax_test::DrawPage;
using fax_test::ExpectedRows;
using fax_test::ExpectPageShowsRows;
using fax_test::FaxTiffFile;
using fax_test::FirstDifferentRow;
using fax_test::ReadFaxTiff;
using sending::ComputeFaxSize;
using sending::FaxSize;
using sending::FaxTiffResult;
using sending::WriteFaxTiff;

class FaxTiffWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(scratch_.isValid());
  }
  std::string Folder() const { return dir_.path().toStdString(); }
  std::string Scratch() const { return scratch_.path().toStdString(); }
  std::string Path(const char* name) const { return Folder() + "/" + name; }
  std::set<std::string> FolderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  void WriteStaleFax() { std::ofstream(Path("output.tif")) << "an older fax"; }

  // Writes `page` and checks everything a successful call promises; returns the result.
  FaxTiffResult WriteAndCheck(const cv::Mat& page, int w, int h, double z, int rx = 0, int ry = 0) {
    const FaxSize size = ComputeFaxSize(w, h, z);
    const auto expected = ExpectedRows(page, size, Scratch());
    FaxTiffResult result = WriteFaxTiff(page, rx, ry, w, h, z, Folder());
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.tiffPath, Path("output.tif"));
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"output.tif"});
    const FaxTiffFile tiff = ReadFaxTiff(result.tiffPath);
    EXPECT_TRUE(tiff.opened);
    EXPECT_EQ(tiff.missing, std::vector<std::string>{});
    EXPECT_EQ(tiff.width, uint32_t(size.width));
    EXPECT_EQ(tiff.height, uint32_t(size.height));
    EXPECT_EQ(tiff.bits, 1);
    EXPECT_EQ(tiff.samples, 1);
    EXPECT_EQ(tiff.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(tiff.rowsPerStrip, uint32_t(size.height));
    EXPECT_EQ(tiff.fillOrder, FILLORDER_MSB2LSB);
    EXPECT_EQ(tiff.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(tiff.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(tiff.software, "AFPL Ghostscript 8.11");
    EXPECT_EQ(tiff.xres, 204.0f);
    EXPECT_EQ(tiff.yres, 197.0f);
    EXPECT_EQ(tiff.unit, RESUNIT_INCH);
    EXPECT_EQ(tiff.page, 1);
    EXPECT_EQ(tiff.pages, 1);
    EXPECT_EQ(tiff.subfileType, uint32_t(FILETYPE_PAGE));
    EXPECT_EQ(tiff.strips, 1u);
    EXPECT_EQ(tiff.directories, 1);
    EXPECT_EQ(FirstDifferentRow(tiff.rows, expected), -1) << "fax rows differ";
    if (result.ok) {
      ExpectPageShowsRows(result.page, expected, size);
      // The page is what OpenCV itself loads from the file in colour.
      const cv::Mat loaded = cv::imread(result.tiffPath, cv::IMREAD_COLOR);
      EXPECT_EQ(loaded.size(), result.page.size());
      if (loaded.size() == result.page.size()) {
        EXPECT_EQ(cv::norm(loaded, result.page, cv::NORM_INF), 0);
      }
    }
    return result;
  }

  // Checks what every failed call promises: its text, no page, and no fax or temporary file.
  void ExpectFailure(const FaxTiffResult& result, const std::string& error) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, error);
    EXPECT_TRUE(result.page.empty());
    EXPECT_EQ(result.tiffPath, Path("output.tif"));
    for (const char* name : {"output.tif", "output.tif.part", "outsrc.jpg"}) {
      EXPECT_FALSE(fs::is_regular_file(Path(name))) << name << " was left behind";
    }
  }

  QTemporaryDir dir_;
  QTemporaryDir scratch_;
};

struct PageCase {
  const char* name;
  int channels, cols, rows;
  int w, h;
  double z;
  int rx, ry;  // the page's resolution pair
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class FaxTiffWriterPageTest : public FaxTiffWriterTest,
                              public ::testing::WithParamInterface<PageCase> {};

TEST_P(FaxTiffWriterPageTest, WritesTheFaxBitForBit) {
  const PageCase& c = GetParam();
  WriteAndCheck(DrawPage(c.cols, c.rows, c.channels), c.w, c.h, c.z, c.rx, c.ry);
}

INSTANTIATE_TEST_SUITE_P(
    Sending, FaxTiffWriterPageTest,
    ::testing::Values(
        // Fax width 318: the last byte of a row holds 6 pixels.
        PageCase{"Colour", 3, 620, 877, 150, 212, 1.0, 0, 0},
        PageCase{"Grey", 1, 620, 877, 150, 212, 1.0, 300, 600},
        PageCase{"FourChannels", 4, 620, 877, 150, 212, 1.0, 204, 196},
        PageCase{"WidthMultipleOf8", 3, 400, 300, 49, 60, 1.0, 0, 0},  // 104 x 73
        PageCase{"Enlarged", 3, 50, 40, 150, 212, 1.0, 0, 0},
        PageCase{"Zoomed", 3, 620, 877, 237, 336, 1.5, 0, 0},
        PageCase{"WholeA4", 3, 1240, 1754, 793, 1123, 1.0, 0, 0}),  // 1683 x 2253
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxTiffWriterTest, ZoomedPageGivesTheSizeOfTheFittedPage) {
  // Fitted at 158 x 224, then zoomed five tenths in: 237 x 336 at 1.5.
  const FaxSize fitted = ComputeFaxSize(158, 224, 1.0);
  const FaxTiffResult result = WriteFaxTiff(DrawPage(300, 400, 3), 0, 0, 237, 336, 1.5, Folder());
  ASSERT_TRUE(result.ok) << result.error;
  const FaxTiffFile tiff = ReadFaxTiff(result.tiffPath);
  EXPECT_EQ(tiff.width, uint32_t(fitted.width));
  EXPECT_EQ(tiff.height, uint32_t(fitted.height));
}

TEST_F(FaxTiffWriterTest, FlatPagesGiveAllWhiteOrAllBlack) {
  struct Case {
    const char* name;
    cv::Scalar colour;
    bool white;
  };
  const Case cases[] = {
      {"white", cv::Scalar(255, 255, 255), true},
      {"black", cv::Scalar(0, 0, 0), false},
      {"grey 129", cv::Scalar(129, 129, 129), true},   // luminance 129: white
      {"grey 128", cv::Scalar(128, 128, 128), false},  // luminance 128: black
  };
  const int w = 61, h = 90;  // fax 129 x 133: the last byte holds one pixel
  const FaxSize size = ComputeFaxSize(w, h, 1.0);
  for (const Case& c : cases) {
    const cv::Mat page(200, 150, CV_8UC3, c.colour);
    const FaxTiffResult result = WriteFaxTiff(page, 0, 0, w, h, 1.0, Folder());
    ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
    const FaxTiffFile tiff = ReadFaxTiff(result.tiffPath);
    ASSERT_EQ(tiff.rows.size(), size_t(size.height)) << c.name;
    int wrong = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) wrong += Bit(tiff.rows, x, y) != c.white;
    }
    EXPECT_EQ(wrong, 0) << c.name;
    const cv::Scalar expected = cv::Scalar::all(c.white ? 255 : 0);
    EXPECT_EQ(cv::norm(result.page, cv::Mat(result.page.size(), CV_8UC3, expected), cv::NORM_INF),
              0)
        << c.name;
  }
}

TEST_F(FaxTiffWriterTest, DateTimeIsTheLocalTimeOfWriting) {
  const std::time_t before = std::time(nullptr);
  const FaxTiffResult result = WriteFaxTiff(DrawPage(100, 140, 3), 0, 0, 40, 60, 1.0, Folder());
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  const std::string text = ReadFaxTiff(result.tiffPath).dateTime;
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)"))) << text;
  std::set<std::string> possible;
  for (std::time_t t = before; t <= after; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    possible.insert(sending::FormatFaxDateTime(local));
  }
  EXPECT_TRUE(possible.count(text)) << text;
}

TEST_F(FaxTiffWriterTest, SecondWriteReplacesTheFirstFromTheReloadedFax) {
  const FaxTiffResult first = WriteAndCheck(DrawPage(620, 877, 3), 150, 212, 1.0);
  ASSERT_TRUE(first.ok);
  // The send flow hands the reloaded fax back with the pair (204, 196); a smaller drawn size
  // proves the file is a new one.
  const FaxTiffResult second = WriteAndCheck(first.page, 100, 150, 1.0, 204, 196);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.page.size(),
            cv::Size(ComputeFaxSize(100, 150, 1.0).width, ComputeFaxSize(100, 150, 1.0).height));
}

TEST_F(FaxTiffWriterTest, RefusedPagesAndSizesLeaveNoFax) {
  struct Case {
    const char* name;
    cv::Mat page;
    int w, h;
    double z;
    const char* error;
  };
  const cv::Mat good = DrawPage(100, 140, 3);
  const Case cases[] = {
      {"empty", cv::Mat(), 150, 212, 1.0, "没有可传真的页面"},
      {"16 bit", cv::Mat(40, 40, CV_16UC3, cv::Scalar::all(1000)), 150, 212, 1.0,
       "页面格式不支持，无法生成传真"},
      {"float", cv::Mat(40, 40, CV_32FC3, cv::Scalar::all(0.5)), 150, 212, 1.0,
       "页面格式不支持，无法生成传真"},
      {"two channels", cv::Mat(40, 40, CV_8UC2, cv::Scalar::all(9)), 150, 212, 1.0,
       "页面格式不支持，无法生成传真"},
      {"no height", good, 150, 24, 1.0, "传真页面太小，无法生成传真"},
      {"no width", good, 0, 212, 1.0, "传真页面太小，无法生成传真"},
      {"negative zoom", good, 150, 212, -1.0, "传真页面太小，无法生成传真"},
      {"zoom 0", good, 150, 212, 0.0, "传真页面太大，无法生成传真"},
      {"too wide", good, 31000, 212, 1.0, "传真页面太大，无法生成传真"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStaleFax();
    ExpectFailure(WriteFaxTiff(c.page, 0, 0, c.w, c.h, c.z, Folder()), c.error);
  }
}

TEST_F(FaxTiffWriterTest, MissingFolderFailsAtTheTemporaryJpeg) {
  const FaxTiffResult result =
      WriteFaxTiff(DrawPage(100, 140, 3), 0, 0, 40, 60, 1.0, Folder() + "/missing");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "无法写入临时文件 outsrc.jpg");
  EXPECT_TRUE(result.page.empty());
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(FaxTiffWriterTest, TiffThatCannotBeCreatedRemovesTheOldFax) {
  // A folder under the temporary TIFF's name: libtiff cannot create the file.
  fs::create_directory(Path("output.tif.part"));
  std::ofstream(Path("output.tif.part") + "/keep") << "x";
  WriteStaleFax();
  ExpectFailure(WriteFaxTiff(DrawPage(100, 140, 3), 0, 0, 40, 60, 1.0, Folder()),
                "无法创建传真文件 output.tif");
  EXPECT_TRUE(fs::exists(Path("output.tif.part") + "/keep"));  // not ours to delete
}

TEST_F(FaxTiffWriterTest, FaxThatCannotTakeItsNameLeavesNoTemporary) {
  fs::create_directory(Path("output.tif"));  // the rename over it fails
  std::ofstream(Path("output.tif") + "/keep") << "x";
  ExpectFailure(WriteFaxTiff(DrawPage(100, 140, 3), 0, 0, 40, 60, 1.0, Folder()),
                "无法创建传真文件 output.tif");
  EXPECT_TRUE(fs::exists(Path("output.tif") + "/keep"));
}

TEST_F(FaxTiffWriterTest, LinkUnderTheTemporaryNamesIsNotFollowed) {
  const std::string victim = Scratch() + "/victim";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, Path("output.tif.part"));
  fs::create_symlink(victim, Path("outsrc.jpg"));
  WriteAndCheck(DrawPage(100, 140, 3), 40, 60, 1.0);
  std::ifstream in(victim);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

// Sets the process's file size limit for its lifetime, with SIGXFSZ ignored so an oversized
// write fails with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedHandler_);
  }
  bool IsSet() const { return set_; }

 private:
  rlimit saved_{};
  sighandler_t savedHandler_ = SIG_DFL;
  bool set_ = false;
};

TEST_F(FaxTiffWriterTest, TiffCutShortByAFullDiskLeavesNoFax) {
  // Grey 128 or 129 at random, at the fax's own size: a small JPEG (the noise is one grey level
  // deep) but a large G4 strip (the threshold turns it into random black and white).
  const int w = 300, h = 300;
  const FaxSize size = ComputeFaxSize(w, h, 1.0);
  cv::Mat page(size.height, size.width, CV_8UC3);
  cv::RNG random(5);
  for (int y = 0; y < page.rows; ++y) {
    for (int x = 0; x < page.cols; ++x)
      page.at<cv::Vec3b>(y, x) = cv::Vec3b::all(128 + random.uniform(0, 2));
  }
  const FaxTiffResult full = WriteFaxTiff(page, 0, 0, w, h, 1.0, Folder());
  ASSERT_TRUE(full.ok) << full.error;
  const auto tiffBytes = fs::file_size(full.tiffPath);
  std::vector<uchar> jpeg;
  cv::imencode(".jpg", page, jpeg);  // the same bytes as the writer's temporary JPEG
  ASSERT_LT(jpeg.size() + 4096, tiffBytes) << "the page no longer separates the two files";

  FaxTiffResult cut;
  {
    FileSizeLimit limit((jpeg.size() + tiffBytes) / 2);  // room for the JPEG, not the TIFF
    if (!limit.IsSet()) GTEST_SKIP() << "cannot lower the file size limit";
    cut = WriteFaxTiff(page, 0, 0, w, h, 1.0, Folder());
  }
  ExpectFailure(cut, "传真文件写入不完整");
}

}  // namespace
