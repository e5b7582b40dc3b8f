// The listener takes jobs only from the user's private job folder, converts them in a work
// folder of their own there, and nothing another local user plants or names can make it touch
// a file elsewhere.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

#include "intake/listener_fixture.h"

namespace {

using intake_test::Exists;
using intake_test::PostScript;
using intake_test::ReadBytes;

// The entries of `folder` whose names begin with `prefix`.
std::vector<std::string> EntriesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
}

class JobFolderTest : public ListenerTest {
 protected:
  void ExpectUntouched(const std::string& path, const std::string& content) {
    EXPECT_EQ(ReadBytes(path), content) << path;
    EXPECT_FALSE(Exists(path + ".tif")) << path;
    EXPECT_FALSE(Exists(path + ".pdf")) << path;
    EXPECT_FALSE(Exists(path + ".tiff")) << path;
  }
};

TEST_F(JobFolderTest, AFileOutsideTheJobFolderIsRefusedAndNeverTouched) {
  StartListener();
  // The user's own documents: one beside the data folder, one in a folder below the job folder.
  const std::string letter = dir_.filePath("letter.pdf").toStdString();
  intake_test::WriteBytes(letter, PostScript(1));
  const std::string below = Job("sub/job9.ps", PostScript(1));
  const std::string good = Job("good.ps", PostScript(1));
  ASSERT_TRUE(Announce(letter));
  ASSERT_TRUE(Announce(below));
  ASSERT_TRUE(Announce(good));
  ASSERT_TRUE(WaitForDatagrams(3));

  ExpectUntouched(letter, PostScript(1));
  ExpectUntouched(below, PostScript(1));
  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].attachment, good + ".tiff");
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  for (const std::string& path : {letter, below}) {
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "拒绝处理打印任务：" + path + " 原因：不在任务文件夹 " + spool_ + " 中"),
              log.end())
        << path;
  }
}

struct FolderCase {
  const char* name;
  std::function<void(const std::string& spool)> spoil;  // makes the job folder unfit
  const char* reason;                                   // the start of the refusal's reason
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class UnfitFolderTest : public JobFolderTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnfitFolderTest, RefusesEveryJobInIt) {
  StartListener();
  const std::string job = Job("letter3.ps", PostScript(1));
  GetParam().spoil(spool_);
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));
  EXPECT_TRUE(Offers().empty());
  ExpectUntouched(job, PostScript(1));
  const std::vector<platform::MessageRequest> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string expected =
      "拒绝处理打印任务：" + job + "\n原因：任务文件夹 " + spool_ + GetParam().reason;
  EXPECT_EQ(boxes[0].text.rfind(expected, 0), 0u) << boxes[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnfitFolderTest,
    ::testing::Values(
        FolderCase{"OpenToOthers", [](const std::string& spool) { chmod(spool.c_str(), 0755); },
                   " 不是私有的"},
        FolderCase{"OpenToTheGroup", [](const std::string& spool) { chmod(spool.c_str(), 0710); },
                   " 不是私有的"},
        // The job folder replaced by a link to a folder that holds the same job.
        FolderCase{"ALink",
                   [](const std::string& spool) {
                     std::filesystem::rename(spool, spool + "-real");
                     std::filesystem::create_directory_symlink(spool + "-real", spool);
                   },
                   " 是符号链接或不是文件夹"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(JobFolderTest, ConvertersWorkInAPrivateFolderSoPlantedLinksLeadNowhere) {
  // Links planted beside the job after its check, where the converters used to write J.tif and
  // J.pdf: they must not write through them. The stand-in gs records where it runs and what it
  // is given, plants the links, and runs the real gs.
  const std::string victim = dir_.filePath("victim.txt").toStdString();
  intake_test::WriteBytes(victim, "keep me");
  const std::string calls = dir_.filePath("gs-calls").toStdString();
  const std::string script = dir_.filePath("gs-planting").toStdString();
  intake_test::WriteScript(script, "pwd >> '" + calls + "'\necho \"$@\" >> '" + calls +
                                       "'\nln -sf '" + victim + "' '" + spool_ +
                                       "/job5.ps.tif'\nln -sf '" + victim + "' '" + spool_ +
                                       "/job5.ps.pdf'\nexec gs \"$@\"\n");
  UseSettings("[converters]\ngs=" + script + "\n");
  StartListener();
  const std::string job = Job("job5.ps", PostScript(2));
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));

  EXPECT_EQ(ReadBytes(victim), "keep me");
  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].attachment, job + ".tiff");
  EXPECT_EQ(offers[0].fax.pages, 2);
  EXPECT_FALSE(Exists(job));
  EXPECT_TRUE(EntriesStartingWith(spool_, ".convert-").empty()) << "the work folder is removed";

  // Two runs, each in a folder of its own inside the job folder, given plain names only.
  std::istringstream lines(ReadBytes(calls));
  std::vector<std::string> folders;
  for (std::string folder, arguments;
       std::getline(lines, folder) && std::getline(lines, arguments);) {
    folders.push_back(folder);
    EXPECT_EQ(folder.rfind(spool_ + "/.convert-", 0), 0u) << folder;
    EXPECT_EQ(arguments.find(spool_), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("-sOutputFile=job5.ps.t"), std::string::npos) << arguments;
  }
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], folders[1]);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(JobFolderTest, AFailedConversionKeepsTheJobWhereTheMessageSaysAndNoWorkFolder) {
  StartListener();
  const std::string job = Job("job6.ps", "%!PS\nnosuchoperator\nshowpage\n");
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));
  EXPECT_EQ(ReadBytes(job), "%!PS\nnosuchoperator\nshowpage\n");
  EXPECT_TRUE(EntriesStartingWith(spool_, ".convert-").empty());
  EXPECT_EQ(EntriesStartingWith(spool_, "job6"), std::vector<std::string>{"job6.ps"});
  const std::vector<platform::MessageRequest> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("任务文件保留在：" + job + "\n"), std::string::npos)
      << boxes[0].text;
}

// A box that takes the user a while to close, as real ones do.
class SlowBoxes {
 public:
  explicit SlowBoxes(std::chrono::milliseconds each)
      : previous_(platform::SetMessageHandler([this, each](const platform::MessageRequest& r) {
          std::this_thread::sleep_for(each);
          std::lock_guard<std::mutex> guard(lock_);
          texts_.push_back(r.text);
        })) {}
  ~SlowBoxes() { platform::SetMessageHandler(std::move(previous_)); }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> texts_;
  platform::MessageHandler previous_;
};

TEST_F(JobFolderTest, AFloodOfJunkNeitherBlocksTheListenerNorHidesTheJobAfterIt) {
  SlowBoxes boxes(std::chrono::milliseconds(200));
  StartListener();
  // 400 datagrams of every kind of junk, as fast as they can be sent, then a real job.
  const std::string outside = dir_.filePath("elsewhere.ps").toStdString();
  intake_test::WriteBytes(outside, PostScript(1));
  constexpr int kJunk = 400;
  for (int i = 0; i < kJunk; ++i) {
    switch (i % 4) {
      case 0:
        ASSERT_TRUE(Announce(outside));
        break;
      case 1:
        ASSERT_TRUE(Send(std::string("BYE") + std::string(257, '\0')));
        break;
      case 2:
        ASSERT_TRUE(Send(std::string(4000, 'x')));
        break;
      case 3:
        ASSERT_TRUE(Announce(spool_ + "/missing" + std::to_string(i) + ".ps"));
        break;
    }
  }
  const std::string job = Job("job8.ps", PostScript(1));
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitUntil([&] { return !offers_.empty(); })) << "the job after the junk was lost";
  EXPECT_EQ(Offers()[0].attachment, job + ".tiff");
  ASSERT_TRUE(WaitForDatagrams(kJunk + 1));

  intake::FlushRefusalNotices();
  const std::vector<std::string> shown = boxes.Texts();
  ASSERT_GE(shown.size(), 1u);
  EXPECT_LE(shown.size(), 2u) << "one notice per burst, not one box each";
  // A notice for several says how many; a lone refusal shows its own text.
  const std::string several = "拒绝处理了 ";
  size_t counted = 0;
  for (const std::string& text : shown) {
    counted += text.rfind(several, 0) == 0 ? std::stoul(text.substr(several.size())) : 1;
  }
  EXPECT_EQ(counted, static_cast<size_t>(kJunk));
  EXPECT_EQ(LogLines().size(), static_cast<size_t>(kJunk)) << "each refusal in the log";
  EXPECT_EQ(ReadBytes(outside), PostScript(1));
}

TEST_F(JobFolderTest, AJobWaitingAtTheStartIsHeldUntilAnAccountIsStored) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  // The editor starts without an account: the job printed while it was closed waits.
  intake::CloseAccountGate();
  const std::string job = Job("job4-20260101T090000.ps", PostScript(1));
  StartListener();
  ASSERT_TRUE(WaitUntil([&] { return held_ > 0; }));
  EXPECT_TRUE(Offers().empty());
  EXPECT_EQ(ReadBytes(job), PostScript(1)) << "not touched before the login";
  EXPECT_TRUE(Boxes().empty()) << "no account message behind the login dialog";

  // The login stores the account; then the job goes to that account's gateway.
  UseGateway(server.Address(), "01077777777");
  reply_ = {"01077777777", "", ""};
  answer_ = 1;
  intake::OpenAccountGate();
  ASSERT_TRUE(WaitForDatagrams(1));
  ASSERT_EQ(Offers().size(), 1u);
  EXPECT_EQ(Offers()[0].recipients, "01077777777");
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{kIntake});
  EXPECT_EQ(mails[0].authUser, kUser);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"提交传真成功！"});
}

TEST_F(JobFolderTest, AStopRequestEndsTheWaitOfAHeldJobAndLeavesItForTheNextStart) {
  intake::CloseAccountGate();
  const std::string job = Job("job2-20260101T090000.ps", PostScript(1));
  StartListener();
  ASSERT_TRUE(WaitUntil([&] { return held_ > 0; }));
  EXPECT_EQ(intake::StopJobListener(), 1);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Offers().empty());
  EXPECT_EQ(ReadBytes(job), PostScript(1));
}

}  // namespace
