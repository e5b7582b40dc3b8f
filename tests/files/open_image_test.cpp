// The load sequence: what a good file sets up, and that no bad file changes anything.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "editing/edit_history.h"
#include "editing/levels.h"
#include "file_fixtures.h"
#include "files/image_files.h"
#include "support/big_png.h"
#include "support/peak_memory.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"

namespace {

class OpenImageTest : public FilesTest {
 protected:
  // A page already open, with a tracker, a moved threshold, a zoom and two steps: what a
  // failed open must leave alone.
  void OpenFirstPage() {
    cv::imwrite(Path("first.png"), NoisePage(300, 200, 7));
    ASSERT_TRUE(files::OpenImageFile(state, Path("first.png")));
    state.History->RecordStep(NoisePage(300, 200, 8), Path("first.png"));
    CreateTracker(state, 103, 55, 100, 100);
    state.BlackWhiteThreshold = 99;
    state.ZoomRatio = 1.3;
    before = Shown();
    messages.Clear();
  }

  void ExpectFirstPageKept(const std::string& why) {
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"载入图像失败"}) << why;
    ASSERT_FALSE(messages.Messages().empty());
    EXPECT_EQ(messages.Messages().back().caption, "消息");
    EXPECT_FALSE(messages.Messages().back().owned);
    EXPECT_EQ(cv::norm(Shown(), before, cv::NORM_INF), 0.0) << why;
    EXPECT_EQ(state.CurrentFilePath, Path("first.png")) << why;
    EXPECT_EQ(state.History->Count(), 2) << why;
    EXPECT_NE(state.ActiveTracker, nullptr) << why;
    EXPECT_EQ(state.BlackWhiteThreshold, 99) << why;
    EXPECT_EQ(state.ZoomRatio, 1.3) << why;
    messages.Clear();
  }

  cv::Mat before;
};

TEST_F(OpenImageTest, GoodFileStartsAFreshPage) {
  OpenFirstPage();
  state.FaxRendered = true;
  const cv::Mat second = NoisePage(1700, 2400, 3);
  cv::imwrite(Path("second.png"), second);
  ASSERT_TRUE(files::OpenImageFile(state, Path("second.png")));
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(cv::norm(Shown(), second, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(state.PageImage.Source(), second, cv::NORM_INF), 0.0);
  EXPECT_EQ(state.CurrentFilePath, Path("second.png"));
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.History->Count(), 1);
  EXPECT_EQ(state.History->CurrentStepPath(), Path("second.png"));
  EXPECT_EQ(state.BlackWhiteThreshold, 120);
  EXPECT_FALSE(state.FaxRendered);
  EXPECT_EQ(state.ZoomRatio, 1.0);
  EXPECT_EQ(state.PageImage.CurrentView, (view::ViewRect{103, 55, 103 + 793, 55 + 1123}));
  EXPECT_TRUE(host.StatusText().startsWith("46.65%"));
}

TEST_F(OpenImageTest, GreyFileOpensAsColour) {
  cv::imwrite(Path("grey.png"), cv::Mat(10, 10, CV_8UC1, cv::Scalar(77)));
  ASSERT_TRUE(files::OpenImageFile(state, Path("grey.png")));
  EXPECT_EQ(Shown().type(), CV_8UC3);
}

TEST_F(OpenImageTest, ResolutionOnlyForNamesEndingInTifOrTiff) {
  struct Case {
    const char* name;
    int x, y;
  };
  const Case cases[] = {
      {"fax.tif", 204, 98},  {"fax.tiff", 204, 98}, {"scan.TIF", 0, 0},
      {"fax.tif.png", 0, 0}, {"noextension", 0, 0},
  };
  for (const Case& c : cases) {
    WriteTiff(Path(c.name), {{false, 204, 98, 1728, 1145}});
    ASSERT_TRUE(files::OpenImageFile(state, Path(c.name))) << c.name;  // loads whatever the name
    int x = 0, y = 0;
    state.PageImage.GetResolution(&x, &y);
    EXPECT_EQ(x, c.x) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
  }
  // The fax page at 204 x 98 dpi has A4 proportions.
  ASSERT_TRUE(files::OpenImageFile(state, Path("fax.tif")));
  EXPECT_EQ(state.PagePlacement.width, 793);
  EXPECT_EQ(state.PagePlacement.height, 1123);
}

TEST_F(OpenImageTest, TiffWithoutResolutionOrTiledOnlyHasNone) {
  WriteTiff(Path("bare.tif"), {{false, 0, 0}});
  WriteTiff(Path("tiled.tif"), {{true, 300, 300}});
  for (const char* name : {"bare.tif", "tiled.tif"}) {
    state.PageImage.SetResolution(5, 5);
    ASSERT_TRUE(files::OpenImageFile(state, Path(name))) << name;
    int x = -1, y = -1;
    EXPECT_EQ(state.PageImage.GetResolution(&x, &y), 0) << name;
  }
}

TEST_F(OpenImageTest, BadFilesKeepThePageShownBefore) {
  OpenFirstPage();
  const cv::Mat page = NoisePage(400, 300, 5);
  struct Spoilt {
    const char* name;
    size_t keep;       // bytes kept of the good file (0: all)
    bool spoilHeader;  // overwrite bytes 2..63 (after the two-byte signature) with noise
  };
  const Spoilt spoilt[] = {
      {"cut_header.jpg", 100, false}, {"cut_scan.jpg", 0, false},  // keep set below
      {"cut.png", 0, false},          {"bad.png", 0, true},       {"cut.bmp", 0, false},
      {"bad.bmp", 0, true},           {"cut.tif", 0, false},      {"bad.tif", 0, true},
  };
  for (const Spoilt& s : spoilt) {
    const std::string name = s.name;
    const std::string good = Path("good" + name.substr(name.rfind('.')));
    cv::imwrite(good, page);
    std::vector<char> bytes = ReadBytes(good);
    if (s.spoilHeader) {
      for (size_t i = 2; i < 64; ++i) bytes[i] = static_cast<char>(i * 37);
    } else {
      bytes.resize(s.keep ? s.keep : bytes.size() / 2);
    }
    WriteBytes(Path(name), bytes);
    EXPECT_FALSE(files::OpenImageFile(state, Path(name))) << name;
    ExpectFirstPageKept(name);
  }
}

// The cut-off check must not refuse whole JPEGs: plain, progressive, or with bytes after the
// end-of-image marker.
TEST_F(OpenImageTest, WholeJpegsLoad) {
  const cv::Mat page = NoisePage(64, 48, 6);
  cv::imwrite(Path("plain.jpg"), page);
  cv::imwrite(Path("progressive.jpg"), page, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  std::vector<char> trailing = ReadBytes(Path("plain.jpg"));
  trailing.insert(trailing.end(), {'\0', '\x12', '\xFF', '\xDA', 'x'});
  WriteBytes(Path("trailing.jpg"), trailing);
  for (const char* name : {"plain.jpg", "progressive.jpg", "trailing.jpg"}) {
    EXPECT_TRUE(files::OpenImageFile(state, Path(name))) << name;
  }
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(OpenImageTest, UnloadablePathsKeepThePageShownBefore) {
  OpenFirstPage();
  WriteBytes(Path("empty.png"), {});
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
  cv::imwrite(Path("huge.png"), cv::Mat(1, 10000, CV_8UC3, cv::Scalar::all(9)));
  WriteBytes(Path("text.jpg"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  ASSERT_EQ(mkfifo(Path("pipe.png").c_str(), 0600), 0);
  for (const char* name :
       {"empty.png", "folder.png", "huge.png", "text.jpg", "missing.png", "pipe.png"}) {
    EXPECT_FALSE(files::OpenImageFile(state, Path(name))) << name;
    ExpectFirstPageKept(name);
  }
}

// A file of some hundred kilobytes whose picture, 32000 x 32000, would decode into 3 GB: refused
// from its header, so the process never grows anywhere near that (a bound that only catches
// "decoded it whole", not a speed check).
TEST_F(OpenImageTest, HugePictureInASmallFileIsRefusedBeforeDecoding) {
  OpenFirstPage();
  ASSERT_TRUE(test_support::WriteWhitePng(Path("huge.png"), 32000, 32000));
  const int64_t peakBefore = test_support::PeakResidentBytes();
  EXPECT_FALSE(files::OpenImageFile(state, Path("huge.png")));
  EXPECT_LT(test_support::PeakResidentBytes() - peakBefore, int64_t{1} << 30);
  ExpectFirstPageKept("huge.png");
}

TEST_F(OpenImageTest, UnreadableFileKeepsThePageShownBefore) {
  OpenFirstPage();
  cv::imwrite(Path("locked.png"), NoisePage(10, 10));
  ASSERT_EQ(chmod(Path("locked.png").c_str(), 0), 0);
  if (access(Path("locked.png").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user reads files without read permission (root)";
  }
  EXPECT_FALSE(files::OpenImageFile(state, Path("locked.png")));
  ExpectFirstPageKept("locked.png");
}

TEST_F(OpenImageTest, DropOfOneFileOpensItAndOfSeveralNothing) {
  OpenFirstPage();
  cv::imwrite(Path("a.png"), NoisePage(20, 20, 11));
  cv::imwrite(Path("b.png"), NoisePage(20, 20, 12));
  EXPECT_FALSE(files::OpenDroppedFiles(state, {Path("a.png"), Path("b.png")}));
  EXPECT_EQ(state.CurrentFilePath, Path("first.png"));
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_FALSE(files::OpenDroppedFiles(state, {}));
  EXPECT_TRUE(files::OpenDroppedFiles(state, {Path("a.png")}));
  EXPECT_EQ(state.CurrentFilePath, Path("a.png"));
}

}  // namespace

namespace {

// A phone photo stores its pixels sideways and says so in its EXIF orientation; the page opens
// upright, as the user sees the photo elsewhere. Orientation 6: turn 90 degrees clockwise.
TEST_F(OpenImageTest, PhotoWithExifOrientationOpensUpright) {
  cv::Mat stored(20, 40, CV_8UC3, cv::Scalar::all(255));
  stored(cv::Rect(0, 0, 10, 10)).setTo(cv::Scalar(0, 0, 255));  // red corner, top left as stored
  std::vector<uchar> jpeg;
  ASSERT_TRUE(cv::imencode(".jpg", stored, jpeg));
  // APP1 "Exif": big-endian TIFF header, one IFD entry: Orientation (0x0112), SHORT, 1, 6.
  const std::vector<uchar> exif = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0x00,
                                   0x00, 'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,
                                   0x00, 0x01, 0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00,
                                   0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());  // right after the start marker
  std::ofstream(Path("photo.jpg"), std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));

  ASSERT_TRUE(files::OpenImageFile(state, Path("photo.jpg")));
  const cv::Mat shown = Shown();
  EXPECT_EQ(shown.cols, 20);
  EXPECT_EQ(shown.rows, 40);
  const cv::Vec3b topRight = shown.at<cv::Vec3b>(2, 17);
  EXPECT_GT(topRight[2], 200);  // the red corner turned to the top right
  EXPECT_LT(topRight[0], 60);
}

}  // namespace

namespace {

// Blacken clicked on page A, its worker still queued behind a slow one, then B is opened (by
// the dialog or a drop): A's result never reaches B, its history or a later save.
TEST_F(OpenImageTest, ResultsQueuedForThePreviousPageAreDropped) {
  const cv::Mat a(20, 30, CV_8UC3, cv::Scalar::all(100));
  const cv::Mat b(25, 35, CV_8UC3, cv::Scalar::all(200));
  cv::imwrite(Path("a.png"), a);
  cv::imwrite(Path("b.png"), b);
  ASSERT_TRUE(files::OpenImageFile(state, Path("a.png")));
  std::atomic<bool> release{false};
  editing::StartQuietWorker(state, [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  editing::Blacken(state);
  editing::Blacken(state);
  ASSERT_TRUE(files::OpenDroppedFiles(state, {Path("b.png")}));
  release = true;
  editing::WaitForWorkers();
  EXPECT_EQ(cv::norm(Shown(), b, cv::NORM_INF), 0.0);
  EXPECT_EQ(state.History->Count(), 1);
  EXPECT_EQ(state.CurrentFilePath, Path("b.png"));
  EXPECT_EQ(state.History->CurrentStepPath(), Path("b.png"));
}

}  // namespace
