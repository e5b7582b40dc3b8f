// The backend's jobs without cupsd: what lands in the spool folder, who owns it, the
// notification's bytes, and every way a job is refused (exit code, "ERROR:" line, no file).
#include <sys/stat.h>

#include <ctime>

#include "printer/backend_fixture.h"
#include "printer/job_file_name.h"

namespace {

using backend_test::FilesUnder;
using backend_test::NoticeFor;
using backend_test::ReadBytes;

// The one job file in the spool folder, or "" when there is not exactly one.
std::string OnlyJob(const std::string& spool) {
  const std::vector<std::string> files = FilesUnder(spool);
  // Any leftover counts too: a partial file beside the finished job makes two entries, and the
  // result is "".
  return files.size() == 1 ? files[0] : "";
}

// A failed ASSERT in here leaves only this helper; the calling test goes on.
void ExpectPrivateFileOf(const std::string& path, const backend_test::JobUser& user) {
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link to a regular file fails the S_ISREG check.
  ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, user.uid);
}

TEST_F(BackendTest, AJobOnStdinIsWrittenForItsUserAndAnnounced) {
  const std::string document = backend_test::PostScript();
  const backend_test::Finished run = RunJob(document);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.rfind("INFO: ", 0), 0u) << run.err;

  const std::string job = OnlyJob(Spool());
  ASSERT_FALSE(job.empty()) << "spool folder holds no single job";
  EXPECT_EQ(ReadBytes(job), document);
  EXPECT_TRUE(job.ends_with(".ps")) << job;
  EXPECT_EQ(job.rfind(Spool() + "/job42-", 0), 0u) << job;
  ExpectPrivateFileOf(job, user_);
  for (const std::string& folder : {home_ + "/.local/share/varnel", Spool()}) {
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    EXPECT_EQ(st.st_uid, user_.uid) << folder;
  }
  const std::optional<std::string> notice = receiver_.Receive();
  ASSERT_TRUE(notice.has_value());
  // The datagram is the path in UTF-16LE followed by two zero bytes, with nothing else around it.
  EXPECT_EQ(*notice, NoticeFor(job));
}

TEST_F(BackendTest, AJobFromTheFileArgumentKeepsItsPdfBytes) {
  const std::string document = "%PDF-1.4\n% a made-up document, bytes kept as they are\n\x01\x02";
  const std::string file = Base() + "/d00042-001";
  backend_test::WriteBytes(file, document);
  // When the test runs as root the file stays root's, so the backend has to open it before it
  // changes to the job's user.
  chmod(file.c_str(), 0600);  // as CUPS's own spool file: not readable by the job's user
  const backend_test::Finished run = RunJob("", file);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string job = OnlyJob(Spool());
  ASSERT_FALSE(job.empty());
  EXPECT_TRUE(job.ends_with(".pdf")) << job;
  EXPECT_EQ(ReadBytes(job), document);
  ExpectPrivateFileOf(job, user_);
  // NoticeFor returns at least its two zero bytes, so the "" that stands for a missing datagram
  // can never match.
  EXPECT_EQ(receiver_.Receive().value_or(""), NoticeFor(job));
}

TEST_F(BackendTest, APathWithBlanksAndChineseCharactersIsAnnouncedWhole) {
  UseHome("传真 用户 home");
  // SetUp wrote the registry file under the first home. The new home has none until the port is
  // written again.
  WritePort(std::to_string(receiver_.Port()));
  const backend_test::Finished run = RunJob(backend_test::PostScript());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string job = OnlyJob(Spool());
  ASSERT_NE(job.find("传真 用户 home/.local/share/varnel/jobs/job42-"), std::string::npos) << job;
  EXPECT_EQ(receiver_.Receive().value_or(""), NoticeFor(job));
}

TEST_F(BackendTest, WithoutAListenerTheJobStaysAndTheJobSucceeds) {
  // Closing the socket leaves the port in the registry file, so the backend still has an address
  // to send to.
  receiver_.Close();  // nobody on the port now
  const backend_test::Finished run = RunJob(backend_test::PostScript());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("INFO: no editor is listening"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("ERROR:"), std::string::npos) << run.err;
  EXPECT_FALSE(OnlyJob(Spool()).empty());
}

TEST_F(BackendTest, ATakenNameGetsTheNextNumberAndNothingIsReplaced) {
  // The folders are made by the test process, which may be root. lchown changes one entry only, so
  // each level is handed over separately; a spool folder of another user would be refused.
  std::filesystem::create_directories(Spool());
  OwnByUser(home_ + "/.local");
  OwnByUser(home_ + "/.local/share");
  OwnByUser(home_ + "/.local/share/varnel");
  OwnByUser(Spool());
  // Every name the job could get in the next seconds is taken already.
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> taken;
  // This takes 32 names, one for each second from now - 1 to now + 30. The backend picks its time
  // after this loop, so it must start within that span to meet a taken name.
  for (std::time_t t = now - 1; t <= now + 30; ++t) {
    const std::string path = Spool() + "/" + printer::JobFileName("42", t, 0, false);
    backend_test::WriteBytes(path, "%!PS old job\n");
    taken.push_back(path);
  }
  const backend_test::Finished run = RunJob(backend_test::PostScript());
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& path : taken) EXPECT_EQ(ReadBytes(path), "%!PS old job\n");
  const std::optional<std::string> notice = receiver_.Receive();
  ASSERT_TRUE(notice.has_value());
  std::string path;
  // The spool folder now holds many files, so OnlyJob cannot find the new one. Its path comes from
  // the notification, without the two zero bytes at the end.
  ASSERT_TRUE(platform::Utf16LeToUtf8(notice->substr(0, notice->size() - 2), path));
  EXPECT_TRUE(path.ends_with("-1.ps")) << path;
  EXPECT_EQ(ReadBytes(path), backend_test::PostScript());
}

TEST_F(BackendTest, ACancelledJobLeavesNoPartialFile) {
  // Run would close stdin and wait for the end. Driving the process directly keeps stdin open, so
  // the backend is still waiting for input when the signal comes.
  backend_test::BackendProcess process({backend_test::kBackend, "42", user_.name, "title", "1", ""},
                                       {"VARNEL_BACKEND_HOME=" + home_});
  process.Write(backend_test::PostScript());  // more is still to come
  // Wait until the job is being written, then cancel it as CUPS does.
  bool writing = false;
  // At most 3000 rounds of 10 ms, about 30 seconds, before the test gives up.
  for (int i = 0; i < 3000 && !writing; ++i) {
    writing = !FilesUnder(Spool()).empty();
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(writing) << "the backend never started the job file";
  // The signal must go out before stdin is closed: end of input first could let the job finish as
  // a complete one.
  kill(process.Pid(), SIGTERM);
  process.CloseStdin();
  const backend_test::Finished run = process.Finish();
  // Finish reports -1 for a death by signal, so both that and a non-zero exit code pass.
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(FilesUnder(Spool()).empty()) << FilesUnder(Spool())[0];
  EXPECT_FALSE(receiver_.Receive(0).has_value());
}

// A refused job: its exit code, the start of its ERROR line, and nothing written or announced.
struct Refusal {
  const char* name;
  // Runs after SetUp and before the backend starts; nullptr leaves the home as SetUp made it.
  std::function<void(BackendTest&)> prepare;  // may change the home, port value, arguments
  std::string document;
  std::string fileArgument;  // relative to the test's base folder; "" = stdin
  std::string user;          // "" = the test's job user
  // In the table 1 goes with a bad file argument, 3 with a bad port, home or spool folder, and 5
  // with a bad document or user. CUPS takes these as failed, hold the job and cancel the job.
  int status;
  std::string error;  // what the ERROR line says
  bool rootOnly = false;
};

class BackendRefusal : public BackendTest, public ::testing::WithParamInterface<Refusal> {
 public:
  // Creates the levels above `last` and stops before it: "jobs" makes .local, share and varnel,
  // while "share" makes only .local. The case then puts its own obstacle at the missing level.
  void MakeSpoolUpTo(const std::string& last) {
    std::string path = home_;
    for (const char* part : {".local", "share", "varnel", "jobs"}) {
      path += std::string("/") + part;
      if (part == last) return;
      std::filesystem::create_directories(path);
      OwnByUser(path);
    }
  }
  std::string Elsewhere() { return Base() + "/elsewhere"; }
  // The target exists and belongs to the job's user, so the link itself is the only thing left to
  // refuse.
  void LinkTo(const std::string& link) {
    std::filesystem::create_directories(Elsewhere());
    OwnByUser(Elsewhere());
    std::filesystem::create_directory_symlink(Elsewhere(), link);
    OwnByUser(link);
  }
};

TEST_P(BackendRefusal, SaysWhyAndWritesNothing) {
  const Refusal& c = GetParam();
  if (c.rootOnly && geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  if (c.prepare) c.prepare(*this);
  const std::string file = c.fileArgument.empty() ? "" : Base() + "/" + c.fileArgument;
  const backend_test::Finished run = RunJob(c.document, file, c.user);
  EXPECT_EQ(run.status, c.status) << run.err;
  // The ERROR line must come first on stderr, so not even an INFO line may precede it.
  EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  std::vector<std::string> written;
  // Elsewhere is searched as well because a backend that followed a planted link would write
  // there. Paths below the spool folder contain "/jobs", so any file in it counts as written.
  for (const std::string& folder : {Spool(), Elsewhere()}) {
    for (const std::string& f : FilesUnder(folder)) {
      if (f.find("/job") != std::string::npos || f.find(".part") != std::string::npos) {
        written.push_back(f);
      }
    }
  }
  // The message is built only when the check fails, so written[0] is not touched while the list is
  // empty.
  EXPECT_TRUE(written.empty()) << written[0];
  EXPECT_FALSE(receiver_.Receive(0).has_value());
}

// A document the backend accepts, so in the cases that use it the refusal must come from the user,
// port or folders.
const std::string kPs = backend_test::PostScript();

INSTANTIATE_TEST_SUITE_P(
    BadInput, BackendRefusal,
    ::testing::Values(
        Refusal{"ZeroBytes", nullptr, "", "", "", 5, "the job is empty (0 bytes)"},
        Refusal{"NotADocument", nullptr, "plain text, no PostScript\n", "", "", 5,
                "neither PostScript nor PDF"},
        Refusal{"MissingFileArgument", nullptr, "", "no-such-file", "", 1,
                "cannot open the job file"},
        Refusal{"FolderAsFileArgument",
                [](BackendTest& t) { std::filesystem::create_directories(t.Base() + "/folder"); },
                "", "folder", "", 1, "is a folder"},
        Refusal{"UnknownUser", nullptr, kPs, "", "no-such-user-varnel", 5, "there is no user"},
        Refusal{"PortNotANumber", [](BackendTest& t) { t.WritePort("fax"); }, kPs, "", "", 3,
                "is not a number"},
        Refusal{"NoHome", [](BackendTest& t) { std::filesystem::remove_all(t.home_); }, kPs, "", "",
                3, "does not exist"},
        Refusal{"JobsFolderIsALink",
                [](BackendTest& t) {
                  // The cast holds because SaysWhyAndWritesNothing passes its own BackendRefusal
                  // object to prepare.
                  auto& r = static_cast<BackendRefusal&>(t);
                  r.MakeSpoolUpTo("jobs");
                  r.LinkTo(t.Spool());
                },
                kPs, "", "", 3, "is a symbolic link"},
        Refusal{"DataFolderIsALink",
                [](BackendTest& t) {
                  auto& r = static_cast<BackendRefusal&>(t);
                  // One level higher than the case before: the link replaces varnel, and jobs
                  // would be created behind it.
                  r.MakeSpoolUpTo("varnel");
                  r.LinkTo(t.home_ + "/.local/share/varnel");
                },
                kPs, "", "", 3, "is a symbolic link"},
        Refusal{"JobsIsAFile",
                [](BackendTest& t) {
                  static_cast<BackendRefusal&>(t).MakeSpoolUpTo("jobs");
                  backend_test::WriteBytes(t.Spool(), "not a folder");
                  t.OwnByUser(t.Spool());
                },
                kPs, "", "", 3, "is not a folder"},
        Refusal{"JobsFolderOfAnotherUser",
                [](BackendTest& t) {
                  static_cast<BackendRefusal&>(t).MakeSpoolUpTo("jobs");
                  // There is no OwnByUser here on purpose: made by root, the folder stays root's.
                  std::filesystem::create_directories(t.Spool());
                  chmod(t.Spool().c_str(), 0777);  // even open to all, it is not the user's
                },
                kPs, "", "", 3, "does not belong to the job's user", true},
        Refusal{"UnwritableShareFolder",
                [](BackendTest& t) {
                  static_cast<BackendRefusal&>(t).MakeSpoolUpTo("share");
                  // Root keeps this level. With 0755 the job's user can enter share but cannot
                  // create varnel in it.
                  std::filesystem::create_directories(t.home_ + "/.local/share");
                  chmod((t.home_ + "/.local/share").c_str(), 0755);  // root's, not the user's
                },
                kPs, "", "", 3, "cannot create spool folder", true}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(BackendTest, TheJobIdMustBeANumber) {
  // The id becomes part of the file name, as in job42-, so a slash in it would change the folder
  // the path leads to.
  const backend_test::Finished run = RunJob(backend_test::PostScript(), "", "", "../7");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
  EXPECT_TRUE(FilesUnder(home_ + "/.local").empty());
}

}  // namespace
