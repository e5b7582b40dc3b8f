// The fax of several pages: one G4 TIFF, a directory per page in order with the one-page fax's
// tags and PageNumber i of N, each page exactly the fax that page gives alone; a one-page
// document is the one-page writer's file; any failed page leaves no fax and no temporary file.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <opencv2/imgcodecs.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fax_tiff_fixture.h"
#include "sending/fax_tiff_writer.h"
#include "sending/fax_tiff_writer_stages.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using fax_test::DrawPage;
using fax_test::ExpectedRows;
using fax_test::ExpectPageShowsRows;
using fax_test::FaxTiffFile;
using fax_test::FirstDifferentRow;
using fax_test::ReadFaxTiff;
using sending::ComputeFaxSize;
using sending::FaxDocumentResult;
using sending::FaxPageInput;
using sending::FaxSize;
using sending::WriteFaxDocument;

// Three pages that differ in everything a page can: channels, source size, drawn size, zoom,
// resolution pair. The second's fax is 104 pixels wide (whole bytes), the others' are not.
std::vector<FaxPageInput> ThreePages() {
  return {
      FaxPageInput{DrawPage(620, 877, 3), 0, 0, 150, 212, 1.0},
      FaxPageInput{DrawPage(400, 300, 1), 300, 600, 49, 60, 1.0},
      FaxPageInput{DrawPage(620, 877, 4), 204, 196, 237, 336, 1.5},
  };
}

// The DateTime text ("YYYY:MM:DD HH:MM:SS") blanked out.
std::string WithoutDateTime(const std::string& bytes) {
  static const std::regex dateTime("[ 0-9]{4}:[0-9]{2}:[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(bytes, dateTime, "####:##:## ##:##:##");
}

class FaxDocumentWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(scratch_.isValid());
  }
  std::string Folder() const { return dir_.path().toStdString(); }
  std::string Scratch() const { return scratch_.path().toStdString(); }
  std::string Path(const std::string& name) const { return Folder() + "/" + name; }
  std::set<std::string> FolderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // What every failed call promises: its text, no pages, no fax and no temporary file of ours.
  void ExpectFailure(const FaxDocumentResult& result, const std::string& error) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, error);
    EXPECT_TRUE(result.pages.empty());
    EXPECT_EQ(result.tiffPath, Path("output.tif"));
    for (const char* name : {"output.tif", "output.tif.part", "outsrc.jpg", "outsrc-1.jpg",
                             "outsrc-2.jpg", "outsrc-3.jpg"}) {
      EXPECT_FALSE(fs::is_regular_file(Path(name))) << name << " was left behind";
    }
  }

  QTemporaryDir dir_;
  QTemporaryDir scratch_;
};

TEST_F(FaxDocumentWriterTest, ThreePagesBecomeThreeDirectoriesInOrder) {
  const std::vector<FaxPageInput> pages = ThreePages();
  std::vector<FaxSize> sizes;
  std::vector<std::vector<std::vector<uint8_t>>> expected;
  for (const FaxPageInput& page : pages) {
    sizes.push_back(ComputeFaxSize(page.drawnWidth, page.drawnHeight, page.zoomRatio));
    expected.push_back(ExpectedRows(page.page, sizes.back(), Scratch()));
  }
  ASSERT_NE(sizes[0].width, sizes[1].width);  // pages of different sizes

  const FaxDocumentResult result = WriteFaxDocument(pages, Folder());
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.tiffPath, Path("output.tif"));
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"output.tif"});
  ASSERT_EQ(result.pages.size(), 3u);

  std::string dateTime;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const FaxTiffFile tiff = ReadFaxTiff(result.tiffPath, i);
    ASSERT_TRUE(tiff.opened);
    EXPECT_EQ(tiff.missing, std::vector<std::string>{});
    EXPECT_EQ(tiff.directories, 3);
    EXPECT_EQ(tiff.page, i + 1);
    EXPECT_EQ(tiff.pages, 3);
    EXPECT_EQ(tiff.width, uint32_t(sizes[i].width));
    EXPECT_EQ(tiff.height, uint32_t(sizes[i].height));
    EXPECT_EQ(tiff.rowsPerStrip, uint32_t(sizes[i].height));
    EXPECT_EQ(tiff.strips, 1u);
    EXPECT_EQ(tiff.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(tiff.bits, 1);
    EXPECT_EQ(tiff.samples, 1);
    EXPECT_EQ(tiff.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(tiff.fillOrder, FILLORDER_MSB2LSB);
    EXPECT_EQ(tiff.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(tiff.xres, 204.0f);
    EXPECT_EQ(tiff.yres, 197.0f);
    EXPECT_EQ(tiff.unit, RESUNIT_INCH);
    EXPECT_EQ(tiff.subfileType, uint32_t(FILETYPE_PAGE));
    EXPECT_EQ(tiff.software, "AFPL Ghostscript 8.11");
    if (i == 0) dateTime = tiff.dateTime;
    EXPECT_EQ(tiff.dateTime, dateTime);  // one time of writing for the document
    EXPECT_EQ(FirstDifferentRow(tiff.rows, expected[i]), -1) << "fax rows differ";
    ExpectPageShowsRows(result.pages[i], expected[i], sizes[i]);
  }

  // The pages read back are what OpenCV loads from the file.
  std::vector<cv::Mat> loaded;
  ASSERT_TRUE(cv::imreadmulti(result.tiffPath, loaded, cv::IMREAD_COLOR));
  ASSERT_EQ(loaded.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(loaded[i].size(), result.pages[i].size());
    EXPECT_EQ(cv::norm(loaded[i], result.pages[i], cv::NORM_INF), 0) << "page " << i + 1;
  }
}

TEST_F(FaxDocumentWriterTest, EachPageIsTheFaxOfThatPageAlone) {
  const std::vector<FaxPageInput> pages = ThreePages();
  const FaxDocumentResult document = WriteFaxDocument(pages, Folder());
  ASSERT_TRUE(document.ok) << document.error;
  for (int i = 0; i < 3; ++i) {
    const FaxPageInput& page = pages[i];
    const sending::FaxTiffResult alone =
        sending::WriteFaxTiff(page.page, page.resolutionX, page.resolutionY, page.drawnWidth,
                              page.drawnHeight, page.zoomRatio, Scratch());
    ASSERT_TRUE(alone.ok) << alone.error;
    const std::vector<uint8_t> strip = ReadFaxTiff(alone.tiffPath).strip;
    ASSERT_FALSE(strip.empty());
    EXPECT_TRUE(ReadFaxTiff(document.tiffPath, i).strip == strip) << "page " << i + 1;
    EXPECT_EQ(cv::norm(alone.page, document.pages[i], cv::NORM_INF), 0) << "page " << i + 1;
  }
}

// For callers that want the file alone: the same fax, without the pages read back.
TEST_F(FaxDocumentWriterTest, PagesReadBackCanBeLeftOut) {
  const FaxDocumentResult kept = WriteFaxDocument(ThreePages(), Scratch());
  ASSERT_TRUE(kept.ok) << kept.error;
  const FaxDocumentResult fileOnly = WriteFaxDocument(ThreePages(), Folder(), false);
  ASSERT_TRUE(fileOnly.ok) << fileOnly.error;
  EXPECT_TRUE(fileOnly.pages.empty());
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"output.tif"});
  EXPECT_TRUE(WithoutDateTime(test_support::ReadBytes(fileOnly.tiffPath)) ==
              WithoutDateTime(test_support::ReadBytes(kept.tiffPath)));
}

TEST_F(FaxDocumentWriterTest, OnePageDocumentIsTheOnePageWritersFax) {
  const FaxPageInput page{DrawPage(620, 877, 3), 0, 0, 150, 212, 1.0};
  const FaxDocumentResult document = WriteFaxDocument({page}, Folder());
  ASSERT_TRUE(document.ok) << document.error;
  ASSERT_EQ(document.pages.size(), 1u);
  const sending::FaxTiffResult alone = sending::WriteFaxTiff(
      page.page, 0, 0, page.drawnWidth, page.drawnHeight, page.zoomRatio, Scratch());
  ASSERT_TRUE(alone.ok) << alone.error;
  const std::string got = test_support::ReadBytes(document.tiffPath);
  const std::string want = test_support::ReadBytes(alone.tiffPath);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(WithoutDateTime(got) == WithoutDateTime(want));
  EXPECT_NE(WithoutDateTime(got), got);  // a DateTime was there to blank
  const FaxTiffFile tiff = ReadFaxTiff(document.tiffPath);
  EXPECT_EQ(tiff.page, 1);
  EXPECT_EQ(tiff.pages, 1);
  EXPECT_EQ(tiff.directories, 1);
}

// Checked before any work: the page is named, and nothing is written (an older fax goes).
TEST_F(FaxDocumentWriterTest, UnusablePageLeavesNoFax) {
  struct Case {
    const char* name;
    int page;  // the unusable one, from 0
    FaxPageInput input;
    const char* error;
  };
  const cv::Mat good = DrawPage(100, 140, 3);
  const Case cases[] = {
      {"empty", 1, FaxPageInput{cv::Mat(), 0, 0, 150, 212, 1.0}, "第 2 页：没有可传真的页面"},
      {"16 bit", 1, FaxPageInput{cv::Mat(40, 40, CV_16UC3), 0, 0, 150, 212, 1.0},
       "第 2 页：页面格式不支持，无法生成传真"},
      {"too small", 1, FaxPageInput{good, 0, 0, 150, 24, 1.0},
       "第 2 页：传真页面太小，无法生成传真"},
      {"too large", 2, FaxPageInput{good, 0, 0, 31000, 212, 1.0},
       "第 3 页：传真页面太大，无法生成传真"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FaxPageInput> pages(3, FaxPageInput{good, 0, 0, 40, 60, 1.0});
    pages[c.page] = c.input;
    std::ofstream(Path("output.tif")) << "an older fax";
    ExpectFailure(WriteFaxDocument(pages, Folder()), c.error);
  }
  ExpectFailure(WriteFaxDocument({}, Folder()), "没有可传真的页面");
}

// The second page fails while the first is being rendered and encoded: its temporary JPEG
// cannot be written (a folder holds its name). Leftovers of an interrupted run go too.
TEST_F(FaxDocumentWriterTest, PageFailingMidwayLeavesNoFaxAndNoTemporaryFile) {
  fs::create_directory(Path("outsrc-2.jpg"));
  std::ofstream(Path("outsrc-3.jpg")) << "left by an interrupted run";
  std::ofstream(Path("output.tif")) << "an older fax";
  const std::vector<FaxPageInput> pages = ThreePages();
  ExpectFailure(WriteFaxDocument(pages, Folder()), "第 2 页：无法写入临时文件 outsrc-2.jpg");
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"outsrc-2.jpg"});  // not ours to delete
}

TEST_F(FaxDocumentWriterTest, TiffThatCannotBeCreatedIsNotAPagesFault) {
  fs::create_directory(Path("output.tif.part"));
  ExpectFailure(WriteFaxDocument(ThreePages(), Folder()), "无法创建传真文件 output.tif");
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"output.tif.part"});
}

// The pages are rendered two at a time and taken in order: after a failure no new page starts,
// and the lowest failing page is the one reported, whatever the timing.
TEST(ForEachPage, ReportsTheLowestFailingPageAndStartsNoMore) {
  for (int round = 0; round < 20; ++round) {
    std::mutex lock;
    std::set<int> started;
    const std::vector<std::string> errors = sending::ForEachPage(8, [&](int i) -> std::string {
      {
        std::lock_guard<std::mutex> hold(lock);
        started.insert(i);
      }
      if (i == 2) return "two";
      if (i == 3) throw std::bad_alloc();
      return "";
    });
    ASSERT_EQ(errors.size(), 8u);
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    EXPECT_EQ(errors[2], "two");
    // Pages 3 and 4 may have started beside page 2; none after them.
    if (started.count(3)) {
      EXPECT_EQ(errors[3], sending::kFaxNoMemory);
    }
    EXPECT_EQ(started.count(5) + started.count(6) + started.count(7), 0u);
  }
  std::atomic<bool> stop{true};
  int calls = 0;
  sending::ForEachPage(
      4,
      [&](int) {
        ++calls;
        return std::string();
      },
      &stop);
  EXPECT_EQ(calls, 0);
}

}  // namespace
