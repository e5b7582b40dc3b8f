// What the listener accepts as a job before it converts or deletes anything.
#include "intake/job_files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "intake/intake_fixture.h"

namespace {

using intake::CheckJobFile;
using intake_test::PostScript;

class JobFilesTest : public IntakeTest {
 protected:
  // Whether `path` may be converted; on refusal the reason must be given.
  bool Accepted(const std::string& path) {
    intake::JobFileCheck check = CheckJobFile(path);
    if (!check.accepted) {
      EXPECT_FALSE(check.reason.empty()) << path;
    }
    return check.accepted;
  }
};

TEST_F(JobFilesTest, TheNamesOfAJobsFilesFollowTheJob) {
  intake::JobFiles files = intake::NamesFor("/spool/job7.ps");
  EXPECT_EQ(files.job, "/spool/job7.ps");
  EXPECT_EQ(files.tif, "/spool/job7.ps.tif");
  EXPECT_EQ(files.pdf, "/spool/job7.ps.pdf");
  EXPECT_EQ(files.tiff, "/spool/job7.ps.tiff");
}

TEST_F(JobFilesTest, PostScriptAndPdfFilesOfTheUserAreAccepted) {
  EXPECT_TRUE(Accepted(Job("job.ps", PostScript(1))));
  EXPECT_TRUE(Accepted(Job("job.pdf", "%PDF-1.4\n...")));
  EXPECT_TRUE(Accepted(Job("tiny", "%!")));
  EXPECT_TRUE(Accepted(Job("中文 目录/任务 一.ps", PostScript(1))));
  // A converted file left from an earlier run is a regular file the steps may replace.
  const std::string again = Job("again.ps", PostScript(1));
  intake_test::WriteBytes(again + ".tif", "old");
  EXPECT_TRUE(Accepted(again));
}

TEST_F(JobFilesTest, AnythingElseIsRefused) {
  const std::string good = Job("good.ps", PostScript(1));
  const std::string link = spool_ + "/link.ps";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  const std::string folder = spool_ + "/folder.ps";
  std::filesystem::create_directories(folder);
  const std::string fifo = spool_ + "/fifo.ps";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const std::string refused[] = {
      "",
      "spool/good.ps",  // relative
      "good.ps",
      spool_ + "/missing.ps",
      folder,
      link,
      fifo,
      Job("text.ps", "just some text\n"),
      Job("empty.ps", ""),
      Job("one.ps", "%"),
      Job("image.ps", "\x89PNG\r\n"),
      spool_ + "/good.ps/below",  // a file used as a folder
  };
  for (const std::string& path : refused) EXPECT_FALSE(Accepted(path)) << path;
  EXPECT_EQ(intake_test::ReadBytes(good), PostScript(1)) << "the link's target is untouched";
}

TEST_F(JobFilesTest, AFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string foreign = Job("foreign.ps", PostScript(1));
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(chown(foreign.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_FALSE(Accepted(foreign));
}

TEST_F(JobFilesTest, AJobWhoseOutputNameIsALinkOrFolderIsRefused) {
  // A converter writing to J.tif must not write through a link into another file.
  const std::string victim = Job("victim.txt", "keep me");
  const std::string linked = Job("linked.ps", PostScript(1));
  ASSERT_EQ(symlink(victim.c_str(), (linked + ".pdf").c_str()), 0);
  EXPECT_FALSE(Accepted(linked));
  const std::string blocked = Job("blocked.ps", PostScript(1));
  std::filesystem::create_directories(blocked + ".tiff");
  EXPECT_FALSE(Accepted(blocked));
  // A job name so long that J.tiff is no valid name.
  const std::string longName = Job(std::string(251, 'n'), PostScript(1));
  EXPECT_FALSE(Accepted(longName));
  EXPECT_EQ(intake_test::ReadBytes(victim), "keep me");
}

TEST_F(JobFilesTest, TheIdentityTellsTheCheckedFileFromOneSwappedIn) {
  const std::string job = Job("job.ps", PostScript(1));
  intake::JobFileCheck check = CheckJobFile(job);
  ASSERT_TRUE(check.accepted);
  EXPECT_TRUE(intake::IsSameFile(job, check.identity));
  const std::string other = Job("other.ps", PostScript(2));
  std::filesystem::rename(other, job);
  EXPECT_FALSE(intake::IsSameFile(job, check.identity));
  std::filesystem::remove(job);
  ASSERT_EQ(symlink("/etc/hostname", job.c_str()), 0);
  EXPECT_FALSE(intake::IsSameFile(job, check.identity));
}

}  // namespace
