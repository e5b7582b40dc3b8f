/*
 * Checks how the data folder is chosen from the environment and how it is made private on disk.
 * The table cases set XDG_DATA_HOME and HOME together and compare both the data folder and the job
 * folder below it. The other tests use real folders in a temporary directory: they read the mode
 * back after the call, or expect false for a path that must not be used.
 */
#include "platform/user_data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
struct FolderCase {
  const char* name;
  const char* xdgDataHome;
  const char* home;
  const char* expected;
};

class UserDataFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(UserDataFolderTest, FollowsTheDataHomeRules) {
  const FolderCase& c = GetParam();
  // Both guards are named objects so that they live to the end of the body; an unnamed temporary
  // would be gone before the checks.
  ScopedEnv data("XDG_DATA_HOME", c.xdgDataHome);
  ScopedEnv home("HOME", c.home);
  EXPECT_EQ(platform::UserDataFolder(), c.expected);
  EXPECT_EQ(platform::JobSpoolFolder(), std::string(c.expected) + "/jobs");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserDataFolderTest,
    testing::Values(
        FolderCase{"DataHome", "/data/alice", "/home/alice", "/data/alice/varnel"},
        FolderCase{"TrailingSlash", "/data/alice/", "/home/alice", "/data/alice/varnel"},
        // A relative XDG_DATA_HOME is invalid and ignored, as the standard says.
        FolderCase{"RelativeDataHome", "data", "/home/alice", "/home/alice/.local/share/varnel"},
        FolderCase{"NoDataHome", nullptr, "/home/alice", "/home/alice/.local/share/varnel"}),
    [](const auto& info) { return info.param.name; });

TEST(EnsurePrivateFolderTest, CreatesParentsAndMakesTheFolderPrivate) {
  QTemporaryDir temp;
  const std::string folder = temp.path().toStdString() + "/a/b/varnel";
  std::string error;
  ASSERT_TRUE(platform::EnsurePrivateFolder(folder, error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so 0700 must match
  // exactly.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // A folder made too open earlier is tightened.
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(platform::EnsurePrivateFolder(folder, error)) << error;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(EnsurePrivateFolderTest, RefusesASymbolicLinkAndAFile) {
  QTemporaryDir temp;
  const std::string base = temp.path().toStdString();
  // The link leads to a real folder, so a check that follows links would find nothing to refuse.
  std::filesystem::create_directory(base + "/elsewhere");
  std::filesystem::create_directory_symlink(base + "/elsewhere", base + "/link");
  std::string error;
  EXPECT_FALSE(platform::EnsurePrivateFolder(base + "/link", error));
  EXPECT_NE(error.find("符号链接"), std::string::npos) << error;

  {
    std::FILE* f = std::fopen((base + "/file").c_str(), "w");
    std::fclose(f);
  }
  EXPECT_FALSE(platform::EnsurePrivateFolder(base + "/file", error));
  EXPECT_FALSE(platform::EnsurePrivateFolder("", error));
}

}  // namespace
