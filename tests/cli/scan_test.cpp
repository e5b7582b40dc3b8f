// varnel-fax scan and send --scan, against SANE's test backend (a virtual scanner) through a
// private configuration of the test's own: no real device is ever reached.
#include <tiffio.h>

#include "scanning/sane_library.h"
#include "send_fixture.h"
#include "support/sane_test_config.h"

namespace {

using cli_test::CliRun;
using cli_test::Lines;

// Runs the program as a child process with SANE_CONFIG_DIR pointing at a test configuration, then
// checks the exit status, the output and the file or mail left behind. Building on the sending
// fixture lets scan and send --scan share one working folder, one way of starting the program and
// one send log. A test passes either the default config_ or a configuration of its own, such as a
// jammed feeder, so the scanner's behaviour is chosen per run.
class ScanCommandTest : public SendTest {
 protected:
  void SetUp() override {
    SendTest::SetUp();
    // A skip in SetUp keeps the test body from running, but GoogleTest still calls TearDown, so
    // the base fixture is set up first.
    if (!scanning::Sane()) GTEST_SKIP() << "libsane.so.1 cannot be loaded (scripts/setup-deps)";
  }

  // Runs varnel-fax with SANE pointed at `config`.
  CliRun RunScanning(const test_support::SaneTestConfig& config,
                     const std::vector<std::string>& args) {
    // The variable goes into the child's environment only, not this process's, so runs in one test
    // can use different configurations, as FailuresSayWhy does.
    QProcessEnvironment env = Environment();
    env.insert("SANE_CONFIG_DIR", QString::fromStdString(config.Folder()));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(QString::fromStdString(root_));
    QStringList arguments;
    for (const std::string& arg : args) arguments << QString::fromStdString(arg);
    process->start(QString::fromStdString(cli_test::VarnelFax()), arguments);
    return Finish(*process);
  }

  static int TiffPages(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // A file that cannot be opened counts as 0 pages, so a missing scan fails the caller's
    // comparison with 10 instead of crashing.
    if (!tiff) return 0;
    const int pages = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
    return pages;
  }

  // GoogleTest builds a new fixture object per test, so a configuration is not carried from one
  // test to the next.
  test_support::SaneTestConfig config_;
};

TEST_F(ScanCommandTest, ScansTheFeederIntoOneDocument) {
  const CliRun run = RunScanning(config_, {"scan", "--source", "adf", "--mode", "lineart",
                                           "--resolution", "40", "-o", Path("out.tif")});
  ASSERT_EQ(run.exitCode, 0) << run;
  // Standard output must be exactly one line: the path, a tab and the page count.
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{Path("out.tif") + "\t10"});
  EXPECT_EQ(TiffPages(Path("out.tif")), 10);
  // A black-and-white page is stored at one bit, with its resolution.
  TIFF* tiff = TIFFOpen(Path("out.tif").c_str(), "r");
  ASSERT_TRUE(tiff);
  uint16_t bits = 0;
  float dpi = 0;
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &dpi);
  TIFFClose(tiff);
  EXPECT_EQ(bits, 1);
  EXPECT_FLOAT_EQ(dpi, 40.0f);
}

// The grid is black and white in grey too: grey pages are encoded while the scanner sends
// them and must come out as the black-and-white scan of the same sheets, byte for byte.
TEST_F(ScanCommandTest, AGreyScanOfABlackAndWhiteSheetIsStoredAsOneBit) {
  for (const char* mode : {"gray", "lineart"}) {
    const std::string out = Path(std::string(mode) + ".tif");
    const CliRun run = RunScanning(
        config_, {"scan", "--source", "adf", "--mode", mode, "--resolution", "60", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run;
    // Checked per file, because two scans cut short in the same way would still compare equal
    // below.
    EXPECT_EQ(TiffPages(out), 10) << mode;
  }
  // Nothing is blanked out before comparing, so this holds only while the stored file carries
  // nothing that differs between two runs, such as a time.
  EXPECT_EQ(test_support::ReadBytes(Path("gray.tif")),
            test_support::ReadBytes(Path("lineart.tif")));
}

TEST_F(ScanCommandTest, FlatbedToPdf) {
  const CliRun run =
      RunScanning(config_, {"scan", "-d", "test:1", "--mode", "color", "-o", Path("page.pdf")});
  ASSERT_EQ(run.exitCode, 0) << run;
  // Searching backwards from position 0 can only match at the start, so this is a prefix test: 0
  // if the file begins with the mark, npos if not.
  EXPECT_EQ(test_support::ReadBytes(Path("page.pdf")).rfind("%PDF-", 0), 0u);
}

TEST_F(ScanCommandTest, UsageErrorsDoNothing) {
  // The last two rows cover send: a file given along with --scan, and a scan option given without
  // it. Both must end with status 2, where a failed scan gives 1.
  const std::vector<std::vector<std::string>> cases = {
      {"scan"},
      {"scan", "-o", Path("out.png")},
      {"scan", "--source", "film", "-o", Path("out.tif")},
      {"scan", "--mode", "sepia", "-o", Path("out.tif")},
      {"scan", "--resolution", "0", "-o", Path("out.tif")},
      {"scan", "extra", "-o", Path("out.tif")},
      {"send", "--scan", "-t", "0101", Path("file.png")},
      {"send", "--mode", "gray", "-t", "0101", Path("file.png")},
  };
  for (const auto& args : cases) {
    const CliRun run = RunScanning(config_, args);
    EXPECT_EQ(run.exitCode, 2) << args[1] << run;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("out.tif")));
}

TEST_F(ScanCommandTest, FailuresSayWhy) {
  // The option makes the backend report a jam when a page is read, so the device is still found
  // and opened. The inner quotes are part of the option's value.
  test_support::SaneTestConfig jammed(
      test_support::SaneOptions{{"read-status-code", "\"SANE_STATUS_JAMMED\""}});
  test_support::SaneTestConfig none({}, /*withTestBackend=*/false);
  const struct {
    const test_support::SaneTestConfig* config;
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {&none, {"scan", "-o", Path("a.tif")}, "varnel-fax scan: 没有找到扫描仪"},
      {&jammed,
       {"scan", "--source", "adf", "-o", Path("a.tif")},
       "varnel-fax scan: 扫描仪卡纸，请取出卡住的纸"},
      {&config_,
       {"scan", "--source", "duplex", "-o", Path("a.tif")},
       "varnel-fax scan: 扫描仪不支持从双面进纸器扫描"},
      {&config_,
       {"scan", "-d", "test:9", "-o", Path("a.tif")},
       "varnel-fax scan: 找不到扫描仪，它可能已断开或关闭（Invalid argument）"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunScanning(*c.config, c.args);
    EXPECT_EQ(run.exitCode, 1) << run;
    // Comparing all of stderr also proves that the reason is the only line printed.
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{c.reason}) << run;
    EXPECT_FALSE(std::filesystem::exists(Path("a.tif")));
  }
}

// Scans the feeder and sends its sheets as one fax.
TEST_F(ScanCommandTest, SendScanSendsEverySheetAsOneFax) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  const CliRun run = RunScanning(
      config_, {"send", "--scan", "--source", "adf", "--resolution", "30", "-t", "0101"});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(Lines(run.out).back(), "提交传真成功！");
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  const std::vector<sending::SendLogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  // One mail and one row with 10 pages show the sheets were joined; a fax per sheet would give ten
  // rows.
  EXPECT_EQ(rows[0].pages, 10);
}

// A jam sends nothing: only a whole scan goes out.
TEST_F(ScanCommandTest, SendScanOfAJamSendsNothing) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  test_support::SaneTestConfig jammed(
      test_support::SaneOptions{{"read-status-code", "\"SANE_STATUS_JAMMED\""}});
  const CliRun run = RunScanning(jammed, {"send", "--scan", "-t", "0101"});
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_EQ(Lines(run.err),
            std::vector<std::string>{"varnel-fax send: 扫描仪卡纸，请取出卡住的纸"});
  // Stricter than finding no mail: the gateway must not even be contacted before the scan is
  // complete.
  EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
