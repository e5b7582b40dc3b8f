// The fax printer under a private cupsd (support/cups_server.h) whose ServerBin holds our
// backend: the queue added and removed by the scripts, PostScript and PDF printed with lp, the
// job file and its notification checked, and the job offered by the editor's listener. Where
// cupsd cannot be started (no cupsd, not root), the tests say why and are skipped.
#include <memory>

#include "intake/listener_fixture.h"
#include "printer/backend_fixture.h"
#include "support/cups_server.h"

namespace {

constexpr const char* kQueue = "VarnelFax";

std::unique_ptr<PrivateCups> StartServer(const std::string& home) {
  CupsServerOptions options;
  options.backend = backend_test::kBackend;
  options.backendScheme = "varnel";
  options.backendEnvironment = {{"VARNEL_BACKEND_HOME", home}};
  return std::make_unique<PrivateCups>(options);
}

// Runs one of the printer scripts against `cups`; its output (stdout and stderr) in `output`.
bool RunScript(PrivateCups& cups, const std::string& name, std::string& output) {
  std::string out, err;
  const bool ok = cups.Run("/bin/bash", {VARNEL_SOURCE_DIR "/scripts/" + name}, &out, &err);
  output = out + err + (ok ? "" : cups.Why());
  return ok;
}

// Prints `file` to the fax queue as `user`, with the job title `title` when one is given.
bool Print(PrivateCups& cups, const std::string& file, const std::string& user,
           const std::string& title = "") {
  std::vector<std::string> arguments{"-d", kQueue, "-U", user};
  if (!title.empty()) arguments.insert(arguments.end(), {"-t", title});
  arguments.push_back(file);
  return cups.Run("/usr/bin/lp", arguments);
}

// The job files in `spool` once there are `count` of them (at most a minute: a deadline for
// failures, not a timing check).
std::vector<std::string> WaitForJobs(const std::string& spool, size_t count) {
  for (int i = 0; i < 600; ++i) {
    std::vector<std::string> jobs;
    for (const std::string& f : backend_test::FilesUnder(spool)) {
      if (f.ends_with(".ps") || f.ends_with(".pdf")) jobs.push_back(f);
    }
    if (jobs.size() >= count) {
      std::sort(jobs.begin(), jobs.end());
      return jobs;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// A one-page PDF made by Ghostscript from our PostScript.
std::string MakePdf(const std::string& folder) {
  const std::string ps = folder + "/page.ps", pdf = folder + "/page.pdf";
  backend_test::WriteBytes(ps, backend_test::PostScript());
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile='" +
                              pdf + "' '" + ps + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? pdf : "";
}

class CupsPrinterTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    cups_ = StartServer(home_);
    if (!cups_->Running()) GTEST_SKIP() << "no private cupsd: " << cups_->Why();
  }
  std::unique_ptr<PrivateCups> cups_;
};

TEST_F(CupsPrinterTest, TheScriptsAddTheQueueOnceAndRemoveIt) {
  std::string output;
  ASSERT_TRUE(RunScript(*cups_, "install-printer", output)) << output;
  EXPECT_NE(output.find("adding queue VarnelFax"), std::string::npos) << output;
  // lpadmin's warning about the PPD is replaced by a line that says what it is about.
  EXPECT_EQ(output.find("Printer drivers are deprecated"), std::string::npos) << output;
  EXPECT_NE(output.find("the queue uses a PPD so that CUPS hands the backend PostScript"),
            std::string::npos)
      << output;
  ASSERT_TRUE(RunScript(*cups_, "install-printer", output)) << output;
  EXPECT_NE(output.find("exists: bringing it up to date"), std::string::npos) << output;

  std::string state;
  ASSERT_TRUE(cups_->Run("/usr/bin/lpstat", {"-v", kQueue, "-p", kQueue, "-a", kQueue}, &state));
  EXPECT_NE(state.find("device for VarnelFax: varnel:/"), std::string::npos) << state;
  EXPECT_NE(state.find("printer VarnelFax is idle.  enabled"), std::string::npos) << state;
  EXPECT_NE(state.find("VarnelFax accepting requests"), std::string::npos) << state;
  std::string options;
  ASSERT_TRUE(cups_->Run("/usr/bin/lpoptions", {"-p", kQueue}, &options));
  EXPECT_NE(options.find("Varnel 传真"), std::string::npos) << options;
  std::string printers;
  cups_->Run("/usr/bin/lpstat", {"-p"}, &printers);
  EXPECT_EQ(printers.find("printer VarnelFax"), printers.rfind("printer VarnelFax")) << printers;

  ASSERT_TRUE(RunScript(*cups_, "remove-printer", output)) << output;
  EXPECT_NE(output.find("queue VarnelFax removed"), std::string::npos) << output;
  EXPECT_FALSE(cups_->Run("/usr/bin/lpstat", {"-p", kQueue}));
  ASSERT_TRUE(RunScript(*cups_, "remove-printer", output)) << output;
  EXPECT_NE(output.find("nothing to do"), std::string::npos) << output;
}

TEST_F(CupsPrinterTest, PostScriptAndPdfPrintedWithLpArriveAsTheUsersPostScript) {
  std::string output;
  ASSERT_TRUE(RunScript(*cups_, "install-printer", output)) << output;
  const std::string pdf = MakePdf(Base());
  ASSERT_FALSE(pdf.empty()) << "gs could not make the PDF";
  const std::string ps = Base() + "/letter.ps";
  backend_test::WriteBytes(ps, backend_test::PostScript());

  std::vector<std::string> jobs;
  for (const std::string& document : {ps, pdf}) {
    const size_t before = jobs.size();
    ASSERT_TRUE(Print(*cups_, document, user_.name)) << cups_->Why();
    jobs = WaitForJobs(Spool(), before + 1);
    ASSERT_EQ(jobs.size(), before + 1) << "no job file for " << document << "\n"
                                       << cups_->ErrorLog();
    const std::optional<std::string> notice = receiver_.Receive(60);
    ASSERT_TRUE(notice.has_value()) << cups_->ErrorLog();
    std::string announced;
    ASSERT_TRUE(platform::Utf16LeToUtf8(notice->substr(0, notice->size() - 2), announced));
    ASSERT_NE(std::find(jobs.begin(), jobs.end(), announced), jobs.end()) << announced;
    EXPECT_EQ(*notice, backend_test::NoticeFor(announced));
    EXPECT_EQ(backend_test::ReadBytes(announced).substr(0, 2), "%!") << announced;
    struct stat st {};
    ASSERT_EQ(lstat(announced.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user_.uid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// The whole road: lp, cupsd, our backend, the editor's listener, the send dialog.
class CupsToEditorTest : public ListenerTest {
 protected:
  void SetUp() override {
    ListenerTest::SetUp();
    if (::testing::Test::IsSkipped() || HasFatalFailure()) return;
    home_ = dir_.filePath("home").toStdString();
    std::filesystem::create_directories(home_);
    // The printer reads the port from the user's registry file, the listener from the test's.
    backend_test::WriteBytes(home_ + "/.config/varnel/registry.ini",
                             "[SOFTWARE\\Brimcor\\Kevport]\nport=" + std::to_string(port_) + "\n");
    setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);  // restored by IntakeTest
    cups_ = StartServer(home_);
    if (!cups_->Running()) GTEST_SKIP() << "no private cupsd: " << cups_->Why();
  }
  std::string home_;
  std::unique_ptr<PrivateCups> cups_;
};

TEST_F(CupsToEditorTest, APrintedPageIsOfferedInTheSendDialog) {
  std::string output;
  ASSERT_TRUE(RunScript(*cups_, "install-printer", output)) << output;
  StartListener();
  const std::string ps = dir_.filePath("letter.ps").toStdString();
  backend_test::WriteBytes(ps, intake_test::PostScript(1));
  // The job's user is this process's user: the listener takes only its own user's files.
  ASSERT_TRUE(Print(*cups_, ps, getpwuid(geteuid())->pw_name, "季度报告 (草稿)")) << cups_->Why();
  ASSERT_TRUE(WaitUntil([&] { return !offers_.empty(); })) << cups_->ErrorLog();
  const Offer offer = Offers()[0];
  EXPECT_EQ(offer.attachment.rfind(home_ + "/.local/share/varnel/jobs/job", 0), 0u)
      << offer.attachment;
  EXPECT_TRUE(offer.attachment.ends_with(".ps.tiff")) << offer.attachment;
  EXPECT_TRUE(offer.fax.opened);
  EXPECT_EQ(offer.fax.pages, 1);
  EXPECT_TRUE(offer.fax.hasBlack);
  // The dialog names the job by the title it was printed with.
  EXPECT_TRUE(offer.about.starts_with("打印任务“季度报告 (草稿)”：job")) << offer.about;
  EXPECT_TRUE(offer.about.ends_with(".ps，共 1 页")) << offer.about;
}

}  // namespace
