// Jobs the fax printer left while no editor listened: offered when the listener starts, oldest
// first, through the listener's own checks, and each only once.
#include "intake/waiting_jobs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "intake/listener_fixture.h"

namespace {

TEST(WaitingJobName, TakesThePrintersNamesOnly) {
  const struct {
    const char* name;
    bool job;
  } cases[] = {
      {"job7-20251215T120000.ps", true},
      {"job7-20251215T120000-2.pdf", true},
      {"job7-20251215T120000.ps.tif", false},
      {"job7-20251215T120000.ps.pdf", false},
      {"job7-20251215T120000.ps.tiff", false},
      {".job7-123.part", false},
      {"notes.ps", false},
      {"job7 copy.ps", false},
      {"job7.PS", false},
      {"job7-20251215T120000", false},
  };
  for (const auto& c : cases) EXPECT_EQ(intake::IsWaitingJobName(c.name), c.job) << c.name;
}

class WaitingJobsTest : public ListenerTest {
 protected:
  void SetUp() override {
    ListenerTest::SetUp();
    data_ = dir_.filePath("data").toStdString();  // XDG_DATA_HOME of every intake test
    waiting_ = data_ + "/varnel/jobs";
    std::filesystem::create_directories(waiting_);
    chmod(waiting_.c_str(), 0700);
  }
  // A file in the spool folder whose modification time is `age` seconds in the past.
  std::string Waiting(const std::string& name, const std::string& content, int age) {
    const std::string path = waiting_ + "/" + name;
    intake_test::WriteBytes(path, content);
    timespec times[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  int Refusals() {
    intake::FlushRefusalNotices();
    const std::vector<std::string> texts = messages_.Texts();
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.find("拒绝处理") != std::string::npos;
    }));
  }

  std::string data_, waiting_;
};

TEST_F(WaitingJobsTest, ListsJobFilesOldestFirstAndNothingElse) {
  const std::string older = Waiting("job9-20251215T120000.ps", "%!PS\n", 300);
  const std::string newer = Waiting("job3-20251215T130000.pdf", "%PDF-1.4\n", 100);
  Waiting("job1-20251215T110000.ps.tiff", "II*", 500);  // a conversion's leftover
  Waiting("notes.txt", "not a job", 400);
  std::filesystem::create_directory(waiting_ + "/job2-20251215T110000.ps");  // not a file
  std::filesystem::create_symlink(older, waiting_ + "/job4-20251215T110000.ps");
  EXPECT_EQ(intake::WaitingJobs(waiting_), (std::vector<std::string>{older, newer}));
  EXPECT_EQ(intake::WaitingJobs(waiting_ + "/"), (std::vector<std::string>{older, newer}));
}

TEST_F(WaitingJobsTest, ASpoolFolderThatIsALinkIsNotRead) {
  Waiting("job9-20251215T120000.ps", "%!PS\n", 300);
  const std::string link = data_ + "/link";
  std::filesystem::create_directory_symlink(waiting_, link);
  EXPECT_TRUE(intake::WaitingJobs(link).empty());
}

TEST_F(WaitingJobsTest, TheListenerOffersWaitingJobsOneAtATimeOldestFirst) {
  const std::string older = Waiting("job9-20251215T120000.ps", intake_test::PostScript(1), 300);
  const std::string newer = Waiting("job3-20251215T130000.ps", intake_test::PostScript(2), 100);
  const std::string leftover = Waiting("job1-20251215T110000.ps.tiff", "II*", 500);
  // While the first job's dialog is open, the second job's own notification also arrives (it
  // was written just as the listener looked): it must not be dealt with a second time.
  bool announced = false;
  whileOpen_ = [&] {
    if (!announced) announced = Announce(newer);
  };
  StartListener();
  ASSERT_TRUE(WaitForDatagrams(3));
  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].attachment, older + ".tiff");
  EXPECT_EQ(offers[0].fax.pages, 1);
  EXPECT_EQ(offers[1].attachment, newer + ".tiff");
  EXPECT_EQ(offers[1].fax.pages, 2);
  EXPECT_TRUE(announced);
  EXPECT_EQ(Refusals(), 0) << messages_.Texts()[0];
  EXPECT_FALSE(intake_test::Exists(older));
  EXPECT_FALSE(intake_test::Exists(newer));
  EXPECT_EQ(intake_test::ReadBytes(leftover), "II*");
}

TEST_F(WaitingJobsTest, AWaitingFileTheChecksRefuseIsReportedAndKept) {
  const std::string fake = Waiting("job5-20251215T120000.ps", "plain text\n", 100);
  StartListener();
  ASSERT_TRUE(WaitForDatagrams(1));
  EXPECT_TRUE(Offers().empty());
  EXPECT_EQ(Refusals(), 1);
  EXPECT_EQ(intake_test::ReadBytes(fake), "plain text\n");
}

}  // namespace
