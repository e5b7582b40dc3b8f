// Reading a TIFF's resolution: first strip directory, tiles skipped, missing tags, bad files.
#include "file_fixtures.h"
#include "files/image_files.h"

namespace {

// Checks ReadTiffResolution on files made from lists of directories, each given as tiled or not
// and its x and y resolution. The function returns 1 when a strip directory was found and 0
// otherwise, and it writes both outputs in either case.
struct ResolutionCase {
  const char* name;
  std::vector<TiffDirectory> directories;
  int found, x, y;
};

// The plain TEST_F below shares this fixture; that works only as long as it does not call
// GetParam.
class TiffResolutionTest : public FilesTest,
                           public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(TiffResolutionTest, ReadsTheFirstStripDirectory) {
  const ResolutionCase& c = GetParam();
  const std::string path = Path("r.tif");
  WriteTiff(path, c.directories);
  // Starting at -1 shows that the function itself wrote the zeros expected in some cases.
  int x = -1, y = -1;
  EXPECT_EQ(files::ReadTiffResolution(path, &x, &y), c.found);
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(y, c.y);
}

// Fractions are cut, not rounded: 203.9 gives 203. A strip directory without tags still counts as
// found, with 0 by 0. The names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffResolutionTest,
    ::testing::Values(
        ResolutionCase{"Fax", {{false, 204, 98}}, 1, 204, 98},
        ResolutionCase{"FractionDropped", {{false, 203.9f, 196.5f}}, 1, 203, 196},
        ResolutionCase{"NoTags", {{false, 0, 0}}, 1, 0, 0},
        ResolutionCase{"TiledOnly", {{true, 300, 300}}, 0, 0, 0},
        ResolutionCase{"TiledThenStrips", {{true, 300, 300}, {false, 204, 196}}, 1, 204, 196},
        ResolutionCase{"FirstStripWins", {{false, 100, 100}, {false, 204, 196}}, 1, 100, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TiffResolutionTest, FilesLibtiffCannotOpenGiveNone) {
  cv::imwrite(Path("page.png"), NoisePage(20, 10));
  WriteBytes(Path("png.tif"), ReadBytes(Path("page.png")));  // a PNG named like a TIFF
  WriteTiff(Path("whole.tif"), {{false, 204, 98}});
  const std::vector<char> tiff = ReadBytes(Path("whole.tif"));
  // Six bytes end inside the eight-byte TIFF header, before the offset of the first directory is
  // complete.
  WriteBytes(Path("cut.tif"), std::vector<char>(tiff.begin(), tiff.begin() + 6));
  WriteBytes(Path("empty.tif"), {});
  for (const char* name : {"png.tif", "cut.tif", "empty.tif", "missing.tif"}) {
    int x = -1, y = -1;
    EXPECT_EQ(files::ReadTiffResolution(Path(name), &x, &y), 0) << name;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
}

}  // namespace
