// Picture files read and written by platform/image_codec.h: every format round trips, the
// modes give what OpenCV's own codecs give for the same file (the reference the program used
// before), damaged or cut files are refused, and writing follows the file's extension.
#include "platform/image_codec.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace {

using platform::ImageReadMode;
using platform::ReadImageFile;
using platform::WriteImageFile;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

cv::Mat Noise(int width, int height, int type, int seed = 3) {
  cv::Mat m(height, width, type);
  cv::theRNG().state = seed;
  cv::randu(m, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
  return m;
}

// A smooth picture with edges: JPEG keeps it close, so colour mix-ups show.
cv::Mat Scene(int width, int height, int channels) {
  cv::Mat scene(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      scene.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(40 + 150 * x / width),
                                            static_cast<uchar>(200 - 120 * y / height), 90);
    }
  }
  cv::rectangle(scene, {width / 4, height / 4}, {width / 2, height / 2}, {10, 20, 230}, -1);
  if (channels == 1) cv::cvtColor(scene, scene, cv::COLOR_BGR2GRAY);
  if (channels == 4) {
    cv::cvtColor(scene, scene, cv::COLOR_BGR2BGRA);
    cv::Mat alpha = Noise(width, height, CV_8UC1);
    cv::insertChannel(alpha, scene, 3);
  }
  return scene;
}

const char* ModeName(ImageReadMode mode) {
  switch (mode) {
    case ImageReadMode::kGrey:
      return "grey";
    case ImageReadMode::kColour:
      return "colour";
    case ImageReadMode::kUnchanged:
      return "unchanged";
  }
  return "?";
}

int ImreadFlag(ImageReadMode mode) {
  if (mode == ImageReadMode::kGrey) return cv::IMREAD_GRAYSCALE;
  if (mode == ImageReadMode::kColour) return cv::IMREAD_COLOR;
  return cv::IMREAD_UNCHANGED;
}

constexpr ImageReadMode kModes[] = {ImageReadMode::kGrey, ImageReadMode::kColour,
                                    ImageReadMode::kUnchanged};

bool Same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class ImageCodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Path(const std::string& name) const {
    return dir_.filePath(name.c_str()).toStdString();
  }
  QTemporaryDir dir_;
};

TEST_F(ImageCodecTest, LosslessFormatsRoundTripEveryLayout) {
  struct Case {
    const char* name;
    int type;
    int readType;  // read back unchanged
  };
  const Case cases[] = {
      {"grey.png", CV_8UC1, CV_8UC1},   {"colour.png", CV_8UC3, CV_8UC3},
      {"alpha.png", CV_8UC4, CV_8UC4},  {"deep_grey.png", CV_16UC1, CV_16UC1},
      {"deep.png", CV_16UC3, CV_16UC3}, {"deep_alpha.png", CV_16UC4, CV_16UC4},
      {"grey.bmp", CV_8UC1, CV_8UC1},   {"colour.bmp", CV_8UC3, CV_8UC3},
      {"alpha.bmp", CV_8UC4, CV_8UC3},  // 32-bit RGB: the fourth byte is not alpha
      {"grey.tif", CV_8UC1, CV_8UC1},   {"colour.TIFF", CV_8UC3, CV_8UC3},
      {"alpha.tif", CV_8UC4, CV_8UC4},  {"deep_grey.tif", CV_16UC1, CV_16UC1},
      {"deep.tif", CV_16UC3, CV_16UC3}, {"odd.dib", CV_8UC3, CV_8UC3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat written = Noise(37, 23, c.type);  // odd sides: row padding shows
    ASSERT_TRUE(WriteImageFile(Path(c.name), written));
    const cv::Mat read = ReadImageFile(Path(c.name), ImageReadMode::kUnchanged);
    ASSERT_EQ(read.type(), c.readType);
    cv::Mat expected = written;
    if (c.readType != c.type) cv::cvtColor(written, expected, cv::COLOR_BGRA2BGR);
    EXPECT_TRUE(Same(read, expected));
    // OpenCV's decoder reads the same pixels from our file (except where it multiplies the
    // colours by a TIFF's alpha).
    if (std::string(c.name) != "alpha.tif") {
      EXPECT_TRUE(Same(cv::imread(Path(c.name), cv::IMREAD_UNCHANGED), expected));
    }
  }
}

TEST_F(ImageCodecTest, JpegIsWhatOpenCvWroteAndRead) {
  for (int channels : {1, 3, 4}) {
    SCOPED_TRACE(channels);
    const cv::Mat page = Scene(67, 45, channels);
    ASSERT_TRUE(WriteImageFile(Path("page.jpg"), page));
    std::vector<uchar> reference;
    ASSERT_TRUE(cv::imencode(".jpg", page, reference));
    EXPECT_EQ(ReadBytes(Path("page.jpg")), reference);  // quality 95, the same settings
    for (ImageReadMode mode : kModes) {
      EXPECT_TRUE(Same(ReadImageFile(Path("page.jpg"), mode),
                       cv::imread(Path("page.jpg"), ImreadFlag(mode))))
          << ModeName(mode);
    }
  }
}

// Files written by OpenCV in each layout, read in each mode: the same type and pixels as
// OpenCV's imread gives (colour order, alpha dropped or kept, grey weights, 16 bits cut).
TEST_F(ImageCodecTest, ModesMatchOpenCvsReading) {
  struct Case {
    const char* name;
    cv::Mat picture;
  };
  const Case cases[] = {
      {"grey.png", Scene(40, 30, 1)},
      {"colour.png", Scene(40, 30, 3)},
      {"alpha.png", Scene(40, 30, 4)},
      {"deep.png", Noise(40, 30, CV_16UC3)},
      {"deep_grey.png", Noise(40, 30, CV_16UC1)},
      {"grey.bmp", Scene(41, 30, 1)},
      {"colour.bmp", Scene(41, 30, 3)},
      {"grey.tif", Scene(40, 31, 1)},
      {"colour.tif", Scene(40, 31, 3)},
      {"alpha.tif", Scene(40, 31, 4)},
      {"deep.tif", Noise(40, 31, CV_16UC3)},
      {"grey.jpg", Scene(40, 30, 1)},
      {"colour.jpg", Scene(40, 30, 3)},
      {"progressive.jpg", Scene(40, 30, 3)},
  };
  for (const Case& c : cases) {
    std::vector<int> options;
    if (std::string(c.name) == "progressive.jpg") options = {cv::IMWRITE_JPEG_PROGRESSIVE, 1};
    ASSERT_TRUE(cv::imwrite(Path(c.name), c.picture, options)) << c.name;
    for (ImageReadMode mode : kModes) {
      const cv::Mat ours = ReadImageFile(Path(c.name), mode);
      const cv::Mat theirs = cv::imread(Path(c.name), ImreadFlag(mode));
      ASSERT_FALSE(ours.empty()) << c.name << " " << ModeName(mode);
      EXPECT_EQ(ours.type(), theirs.type()) << c.name << " " << ModeName(mode);
      EXPECT_TRUE(Same(ours, theirs)) << c.name << " " << ModeName(mode);
    }
  }
}

// A phone photo stored sideways with its EXIF orientation: turned upright in the grey and
// colour modes (as imread does), left as stored when read unchanged.
TEST_F(ImageCodecTest, JpegExifOrientationTurnsThePictureExceptUnchanged) {
  cv::Mat stored(20, 40, CV_8UC3, cv::Scalar::all(255));
  stored(cv::Rect(0, 0, 10, 6)).setTo(cv::Scalar(0, 0, 255));  // a red mark, top left
  std::vector<uchar> jpeg;
  ASSERT_TRUE(cv::imencode(".jpg", stored, jpeg));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool bigEndian : {true, false}) {
      SCOPED_TRACE(std::to_string(orientation) + (bigEndian ? " MM" : " II"));
      const uchar o = static_cast<uchar>(orientation);
      // APP1 "Exif": a TIFF header, one directory entry: Orientation (0x0112), SHORT, 1, o.
      const std::vector<uchar> exif =
          bigEndian
              ? std::vector<uchar>{0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,    0,    'M', 'M',
                                   0,    0x2A, 0,    0,    0,   8,   0,   1,   0x01, 0x12, 0,   3,
                                   0,    0,    0,    1,    0,   o,   0,   0,   0,    0,    0,   0}
              : std::vector<uchar>{0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,    0,    'I', 'I',
                                   0x2A, 0,    8,    0,    0,   0,   1,   0,   0x12, 0x01, 3,   0,
                                   1,    0,    0,    0,    o,   0,   0,   0,   0,    0,    0,   0};
      std::vector<uchar> photo = jpeg;
      photo.insert(photo.begin() + 2, exif.begin(), exif.end());
      WriteBytes(Path("photo.jpg"), photo);
      for (ImageReadMode mode : kModes) {
        const cv::Mat ours = ReadImageFile(Path("photo.jpg"), mode);
        EXPECT_TRUE(Same(ours, cv::imread(Path("photo.jpg"), ImreadFlag(mode)))) << ModeName(mode);
      }
      const cv::Mat unchanged = ReadImageFile(Path("photo.jpg"), ImageReadMode::kUnchanged);
      EXPECT_EQ(unchanged.size(), stored.size());
      const cv::Mat upright = ReadImageFile(Path("photo.jpg"), ImageReadMode::kColour);
      EXPECT_EQ(upright.size(), orientation >= 5 ? cv::Size(20, 40) : cv::Size(40, 20));
    }
  }
}

// Cut anywhere, or with its first bytes after the signature spoilt, no file decodes; neither
// do files that are not pictures, not regular files, or declare a picture beyond the limits.
TEST_F(ImageCodecTest, DamagedFilesAreRefused) {
  const cv::Mat page = Noise(64, 48, CV_8UC3);
  for (const char* name : {"page.jpg", "page.png", "page.bmp", "page.tif"}) {
    ASSERT_TRUE(cv::imwrite(Path(name), page)) << name;
    const std::vector<uint8_t> whole = ReadBytes(Path(name));
    for (size_t keep : {size_t{0}, size_t{1}, size_t{3}, size_t{20}, size_t{60}, whole.size() / 3,
                        whole.size() / 2, whole.size() - 40}) {
      WriteBytes(Path("cut"), std::vector<uint8_t>(whole.begin(), whole.begin() + keep));
      for (ImageReadMode mode : kModes) {
        EXPECT_TRUE(ReadImageFile(Path("cut"), mode).empty())
            << name << " cut to " << keep << " bytes, " << ModeName(mode);
      }
    }
    std::vector<uint8_t> spoilt = whole;
    for (size_t i = 2; i < 64; ++i) spoilt[i] = static_cast<uint8_t>(i * 37);
    WriteBytes(Path("spoilt"), spoilt);
    EXPECT_TRUE(ReadImageFile(Path("spoilt"), ImageReadMode::kColour).empty()) << name;
  }

  WriteBytes(Path("text.jpg"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  WriteBytes(Path("empty.png"), {});
  std::filesystem::create_directory(Path("folder.png"));
  ASSERT_EQ(mkfifo(Path("pipe.png").c_str(), 0600), 0);  // refused, not waited on
  // A PNG header declaring 2^21 x 1 pixels, wider than any side allowed.
  cv::imwrite(Path("wide.png"), cv::Mat(1, 8, CV_8UC1, cv::Scalar(1)));
  std::vector<uint8_t> wide = ReadBytes(Path("wide.png"));
  wide[16] = 0, wide[17] = 0x20, wide[18] = 0, wide[19] = 0;
  WriteBytes(Path("wide.png"), wide);
  for (const char* name :
       {"text.jpg", "empty.png", "folder.png", "pipe.png", "missing.png", "wide.png"}) {
    EXPECT_TRUE(ReadImageFile(Path(name), ImageReadMode::kUnchanged).empty()) << name;
  }
}

TEST_F(ImageCodecTest, WritingFollowsTheExtension) {
  const cv::Mat page = Noise(10, 8, CV_8UC3);
  struct Case {
    const char* name;
    bool written;
    std::vector<uint8_t> magic;
  };
  const Case cases[] = {
      {"a.jpg", true, {0xFF, 0xD8}}, {"a.JPEG", true, {0xFF, 0xD8}}, {"a.jpe", true, {0xFF, 0xD8}},
      {"a.Png", true, {0x89, 'P'}},  {"a.bmp", true, {'B', 'M'}},    {"a.dib", true, {'B', 'M'}},
      {"a.tif", true, {'I', 'I'}},   {"a.TIFF", true, {'I', 'I'}},   {"a.xyz", false, {}},
      {"noextension", false, {}},    {"dir.png/name", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteImageFile(Path(c.name), page), c.written) << c.name;
    if (!c.written) {
      EXPECT_FALSE(std::filesystem::exists(Path(c.name))) << c.name;
      continue;
    }
    const std::vector<uint8_t> bytes = ReadBytes(Path(c.name));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2), c.magic) << c.name;
  }
  EXPECT_FALSE(WriteImageFile(Path("none/x.png"), page));  // no such folder
  EXPECT_FALSE(WriteImageFile("/proc/x.png", page));       // nobody may write there
  EXPECT_FALSE(WriteImageFile(Path("empty.png"), cv::Mat()));
  EXPECT_FALSE(WriteImageFile(Path("float.png"), cv::Mat(4, 4, CV_32FC1, cv::Scalar(1))));
  EXPECT_FALSE(WriteImageFile(Path("deep.jpg"), cv::Mat(4, 4, CV_16UC1, cv::Scalar(1))));
  EXPECT_FALSE(WriteImageFile(Path("two.png"), cv::Mat(4, 4, CV_8UC2, cv::Scalar(1))));
}

// A write the disk cuts short (here a file size limit) reports false and leaves no half file.
TEST_F(ImageCodecTest, CutWriteLeavesNothing) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) GTEST_SKIP() << "cannot lower the file size limit";
  const sighandler_t handler = std::signal(SIGXFSZ, SIG_IGN);
  const bool written = WriteImageFile(Path("big.png"), Noise(200, 200, CV_8UC3));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(std::filesystem::exists(Path("big.png")));
}

// Regions of a picture (a cv::Mat with a step larger than its rows) are written as they show.
TEST_F(ImageCodecTest, RegionsAreWrittenAsTheyShow) {
  const cv::Mat big = Noise(50, 40, CV_8UC3);
  const cv::Mat part = big(cv::Rect(3, 5, 17, 11));
  for (const char* name : {"part.png", "part.bmp", "part.tif"}) {
    ASSERT_TRUE(WriteImageFile(Path(name), part)) << name;
    EXPECT_TRUE(Same(ReadImageFile(Path(name), ImageReadMode::kUnchanged), part)) << name;
  }
}

}  // namespace
