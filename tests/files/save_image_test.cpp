// The save sequence: the name written, copying a TIFF versus encoding the page, failures, and
// the page read back afterwards.
#include "editing/black_white.h"
#include "editing/edit_history.h"
#include "file_fixtures.h"
#include "files/image_files.h"

namespace {

std::string Magic(const std::string& path) {
  const std::vector<char> bytes = ReadBytes(path);
  const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 4));
  if (head.rfind("\xFF\xD8", 0) == 0) return "jpeg";
  if (head == "\x89PNG") return "png";
  if (head.rfind("BM", 0) == 0) return "bmp";
  if (head == std::string("II*\0", 4) || head == std::string("MM\0*", 4)) return "tiff";
  return "?";
}

TEST(SaveTargetNameTest, TypedExtensionWinsElseTheFilters) {
  struct Case {
    const char* typed;
    int filter;
    const char* written;
  };
  const Case cases[] = {
      {"/t/page", 1, "/t/page.jpg"},
      {"/t/page", 2, "/t/page.png"},
      {"/t/page", 3, "/t/page.bmp"},
      {"/t/page", 4, "/t/page.tif"},
      {"/t/page.jpg", 4, "/t/page.jpg"},
      {"/t/page.TIF", 1, "/t/page.TIF"},
      {"/t/my.dir/page", 2, "/t/my.dir/page.png"},  // a "." in a folder is no extension
      {"/t/page", 9, "/t/page.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(files::SaveTargetName(c.typed, c.filter), c.written) << c.typed;
}

class SaveImageTest : public FilesTest {
 protected:
  void Open(const std::string& name) { ASSERT_TRUE(files::OpenImageFile(state, Path(name))); }
  void BlackWhiteNow() {
    ASSERT_EQ(editing::ConvertToBlackWhite(state), 1);
    editing::WaitForWorkers();
  }
};

TEST_F(SaveImageTest, NameWithoutExtensionTakesTheFilters) {
  cv::imwrite(Path("in.png"), NoisePage(40, 30));
  Open("in.png");
  ASSERT_TRUE(files::SaveImageFile(state, Path("page"), 2));
  EXPECT_EQ(Magic(Path("page.png")), "png");
  ASSERT_TRUE(files::SaveImageFile(state, Path("page.jpg"), 4));  // a typed extension wins
  EXPECT_EQ(Magic(Path("page.jpg")), "jpeg");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("page.jpg.tif"))));
  ASSERT_TRUE(files::SaveImageFile(state, Path("page"), 3));
  EXPECT_EQ(Magic(Path("page.bmp")), "bmp");
}

TEST_F(SaveImageTest, SavedFileIsReadBackKeepingHistoryAndResolution) {
  WriteTiff(Path("fax.tif"), {{false, 204, 98, 64, 48}});
  Open("fax.tif");
  BlackWhiteNow();
  ASSERT_EQ(state.History->Count(), 2);
  host.Clear();
  ASSERT_TRUE(files::SaveImageFile(state, Path("out.jpg"), 1));
  EXPECT_EQ(state.CurrentFilePath, Path("out.jpg"));
  EXPECT_EQ(state.History->Count(), 2);
  int x = 0, y = 0;
  state.PageImage.GetResolution(&x, &y);
  EXPECT_EQ(x, 204);
  EXPECT_EQ(y, 98);
  const cv::Mat reread = cv::imread(Path("out.jpg"), cv::IMREAD_COLOR);
  EXPECT_EQ(cv::norm(Shown(), reread, cv::NORM_INF), 0.0);  // the page as saved, losses and all
  EXPECT_EQ(cv::norm(state.PageImage.Source(), reread, cv::NORM_INF), 0.0);
  ASSERT_FALSE(host.Invalidations().empty());
  EXPECT_TRUE(host.Invalidations().back().erase);
}

TEST_F(SaveImageTest, UnchangedTiffIsCopiedAndAnEditedOneEncoded) {
  WriteTiff(Path("scan.tif"), {{false, 204, 98, 64, 48}});
  const std::vector<char> original = ReadBytes(Path("scan.tif"));
  Open("scan.tif");
  ASSERT_TRUE(files::SaveImageFile(state, Path("copy.tif"), 1));
  EXPECT_EQ(ReadBytes(Path("copy.tif")), original);  // byte for byte, tags and all

  Open("scan.tif");
  BlackWhiteNow();
  ASSERT_TRUE(files::SaveImageFile(state, Path("edited.tif"), 1));
  EXPECT_NE(ReadBytes(Path("edited.tif")), original);
  EXPECT_EQ(Magic(Path("edited.tif")), "tiff");
  cv::Mat grey;
  cv::extractChannel(Shown(), grey, 0);
  EXPECT_EQ(cv::countNonZero((grey != 0) & (grey != 255)), 0);  // the edit was saved

  // Undo back to the page as opened: the file may be copied again.
  Open("scan.tif");
  BlackWhiteNow();
  editing::UndoEdit(state);
  ASSERT_TRUE(files::SaveImageFile(state, Path("undone.tif"), 1));
  EXPECT_EQ(ReadBytes(Path("undone.tif")), original);
}

TEST_F(SaveImageTest, FaxRenderingIsCopiedAsTiffAndEncodedAsPng) {
  // What the fax writer leaves: its TIFF as the current file, the page showing it.
  WriteTiff(Path("output.tif"), {{false, 204, 196, 64, 48}});
  const std::vector<char> rendering = ReadBytes(Path("output.tif"));
  Open("output.tif");
  state.FaxRendered = true;
  ASSERT_TRUE(files::SaveImageFile(state, Path("fax.tif"), 4));
  EXPECT_EQ(ReadBytes(Path("fax.tif")), rendering);
  ASSERT_TRUE(files::SaveImageFile(state, Path("fax"), 2));
  EXPECT_EQ(Magic(Path("fax.png")), "png");
}

TEST_F(SaveImageTest, PageFromAnotherFormatIsEncodedAsTiff) {
  cv::imwrite(Path("in.png"), NoisePage(40, 30));
  Open("in.png");
  ASSERT_TRUE(files::SaveImageFile(state, Path("out"), 4));
  EXPECT_EQ(Magic(Path("out.tif")), "tiff");
}

TEST_F(SaveImageTest, FailedSaveIsReportedAndKeepsThePage) {
  cv::imwrite(Path("in.png"), NoisePage(40, 30));
  Open("in.png");
  BlackWhiteNow();
  const cv::Mat before = Shown();
  for (const std::string& name : {Path("no/such/folder/x.png"), Path("page.xyz")}) {
    messages.Clear();
    EXPECT_FALSE(files::SaveImageFile(state, name, 1)) << name;
    ASSERT_EQ(messages.Messages().size(), 1u) << name;
    EXPECT_EQ(messages.Messages()[0].caption, "提示");
    EXPECT_EQ(cv::norm(Shown(), before, cv::NORM_INF), 0.0) << name;
    EXPECT_EQ(state.CurrentFilePath, Path("in.png"));
  }
  // A TIFF copy into a folder that does not exist fails the same way.
  WriteTiff(Path("scan.tif"), {{false, 204, 98}});
  Open("scan.tif");
  messages.Clear();
  EXPECT_FALSE(files::SaveImageFile(state, Path("no/such/folder/x.tif"), 1));
  EXPECT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(state.CurrentFilePath, Path("scan.tif"));
}

TEST_F(SaveImageTest, WithoutPageNothingIsWritten) {
  EXPECT_FALSE(files::SaveImageFile(state, Path("nothing.png"), 2));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("nothing.png"))));
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(SaveImageTest, SavingOverTheOpenedTiffKeepsIt) {
  WriteTiff(Path("scan.tif"), {{false, 204, 98}});
  const std::vector<char> original = ReadBytes(Path("scan.tif"));
  Open("scan.tif");
  ASSERT_TRUE(files::SaveImageFile(state, Path("scan.tif"), 4));
  EXPECT_EQ(ReadBytes(Path("scan.tif")), original);
}

// What the PNG's header says: bit depth and colour type (IHDR at bytes 24 and 25).
std::pair<int, int> PngDepthAndType(const std::string& path) {
  const std::vector<char> bytes = ReadBytes(path);
  if (bytes.size() < 26) return {0, 0};
  return {static_cast<uint8_t>(bytes[24]), static_cast<uint8_t>(bytes[25])};
}

// A black-and-white page goes to PNG and TIFF at one bit per pixel (TIFF in Group 4 with the
// page's resolution), and reads back the same.
TEST_F(SaveImageTest, BlackWhitePageIsWrittenAtOneBit) {
  WriteTiff(Path("fax.tif"), {{false, 204, 98, 203, 48}});  // a width that is not a multiple of 8
  Open("fax.tif");
  BlackWhiteNow();
  const cv::Mat page = Shown();
  for (const char* name : {"bw.png", "bw.tif", "bw.TIFF"}) {
    ASSERT_TRUE(files::SaveImageFile(state, Path(name), 1)) << name;
    EXPECT_EQ(cv::norm(Shown(), page, cv::NORM_INF), 0.0) << name;
  }
  EXPECT_EQ(PngDepthAndType(Path("bw.png")), std::make_pair(1, 0));  // 1-bit grey
  for (const char* name : {"bw.tif", "bw.TIFF"}) {
    TIFF* tiff = TIFFOpen(Path(name).c_str(), "r");
    ASSERT_NE(tiff, nullptr) << name;
    uint16_t bits = 0, compression = 0;
    float x = 0, y = 0;
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
    TIFFClose(tiff);
    EXPECT_EQ(bits, 1) << name;
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4) << name;
    EXPECT_EQ(x, 204.0f) << name;
    EXPECT_EQ(y, 98.0f) << name;
  }
  // Other formats, and pages with any other colour, keep eight bits per channel.
  ASSERT_TRUE(files::SaveImageFile(state, Path("bw.bmp"), 1));
  EXPECT_EQ(Magic(Path("bw.bmp")), "bmp");
  cv::imwrite(Path("in.png"), NoisePage(40, 30));
  Open("in.png");
  ASSERT_TRUE(files::SaveImageFile(state, Path("colour.png"), 1));
  EXPECT_EQ(PngDepthAndType(Path("colour.png")), std::make_pair(8, 2));  // 8-bit RGB
}

}  // namespace
