/*
 * Reads scan choices from a missing file, saves a set, reads it back, then overwrites the file
 * with values that cannot be used. Every step works on the same path, so the order matters.
 */
#include "scanning/scan_choices.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

TEST(ScanChoicesTest, KeptAndReadBackWithDefaultsForWhatIsMissing) {
  QTemporaryDir dir;
  // Neither folder exists yet: the first load must cope with that and give defaults, and the save
  // has to create them.
  const std::string path = dir.filePath("config/varnel/scanner.ini").toStdString();
  const scanning::ScanChoices none = scanning::LoadScanChoices(path);
  EXPECT_EQ(none.device, "");
  EXPECT_EQ(none.source, scanning::Source::Flatbed);
  EXPECT_EQ(none.mode, scanning::Mode::Grey);
  EXPECT_EQ(none.dpi, 200);

  const scanning::ScanChoices chosen{"test:1", scanning::Source::Feeder, scanning::Mode::Lineart,
                                     300};
  ASSERT_TRUE(scanning::SaveScanChoices(chosen, path));
  const scanning::ScanChoices read = scanning::LoadScanChoices(path);
  EXPECT_EQ(read.device, "test:1");
  EXPECT_EQ(read.source, scanning::Source::Feeder);
  EXPECT_EQ(read.mode, scanning::Mode::Lineart);
  EXPECT_EQ(read.dpi, 300);

  // Values another version wrote, or a hand edit gone wrong, give the defaults.
  std::ofstream(path) << "[scanner]\nsource=film\nmode=sepia\nresolution=-5\n";
  const scanning::ScanChoices odd = scanning::LoadScanChoices(path);
  EXPECT_EQ(odd.source, scanning::Source::Flatbed);
  EXPECT_EQ(odd.mode, scanning::Mode::Grey);
  EXPECT_EQ(odd.dpi, 200);
}

}  // namespace
