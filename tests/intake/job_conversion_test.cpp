// The converters: their argument vectors, and real runs of gs and tiff2pdf on documents made
// here, read back with libtiff.
#include "intake/job_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "intake/intake_fixture.h"
#include "platform/settings.h"

namespace {

using intake::ConversionResult;
using intake_test::PostScript;
using intake_test::ReadTiff;
using intake_test::TiffFacts;
using Outcome = ConversionResult::Outcome;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

TEST(ConverterArguments, GhostscriptTakesTheTokensInOrder) {
  platform::Settings settings = platform::DefaultSettings();
  EXPECT_EQ(intake::GhostscriptArguments(settings, "/s/j.ps", "/s/j.ps.tif", true),
            (Strings{"gs", "-dNOPAUSE", "-sPAPERSIZE=a4", "-r816x784", "-dBATCH",
                     "-sDEVICE=tiffg32d", "-sOutputFile=/s/j.ps.tif", "/s/j.ps"}));
  Strings fax = intake::GhostscriptArguments(settings, "/s/j.ps.pdf", "/s/j.ps.tiff", false);
  EXPECT_EQ(fax[3], "-r204x196");
  EXPECT_EQ(std::count(fax.begin(), fax.end(), "-r816x784"), 0);

  settings.ghostscriptProgram = "/opt/gs/bin/gs";
  settings.ghostscriptIncludeFolders = {"/opt/gs/lib", "/opt/fonts", "/opt/gs/Resource"};
  EXPECT_EQ(intake::GhostscriptArguments(settings, "/a b/中文.ps", "/a b/50%.tif", true),
            (Strings{"/opt/gs/bin/gs", "-I/opt/gs/lib:/opt/fonts:/opt/gs/Resource", "-dNOPAUSE",
                     "-sPAPERSIZE=a4", "-r816x784", "-dBATCH", "-sDEVICE=tiffg32d",
                     "-sOutputFile=/a b/50%%.tif", "/a b/中文.ps"}));
  // A relative input that looks like an option stays an input.
  EXPECT_EQ(intake::GhostscriptArguments(settings, "-dNOSAFER.ps", "o.tif", true).back(),
            "./-dNOSAFER.ps");
}

TEST(ConverterArguments, Tiff2PdfTakesTheTokensInOrder) {
  platform::Settings settings = platform::DefaultSettings();
  EXPECT_EQ(intake::Tiff2PdfArguments(settings, "/s/j.ps.tif", "/s/j.ps.pdf"),
            (Strings{"tiff2pdf", "-x204", "-y196", "-o/s/j.ps.pdf", "/s/j.ps.tif"}));
  settings.tiff2pdfProgram = "/opt/bin/tiff2pdf";
  EXPECT_EQ(intake::Tiff2PdfArguments(settings, "-x.tif", "/a b/\"q\".pdf"),
            (Strings{"/opt/bin/tiff2pdf", "-x204", "-y196", "-o/a b/\"q\".pdf", "./-x.tif"}));
}

class ConversionTest : public IntakeTest {};

// The whole chain by hand, one page and five, with a Chinese folder and blanks in the names.
class RealConvertersTest : public ConversionTest, public ::testing::WithParamInterface<int> {};

TEST_P(RealConvertersTest, PostScriptBecomesAFaxTiffWithEveryPage) {
  const int pages = GetParam();
  const std::string job = Job("打印 任务/job " + std::to_string(pages) + ".ps", PostScript(pages));

  ConversionResult high = intake::RunGhostscript(job, job + ".tif", true);
  ASSERT_TRUE(high.Done()) << high.process.output << high.process.errorOutput;
  TiffFacts tif = ReadTiff(job + ".tif");
  EXPECT_TRUE(tif.opened);
  EXPECT_EQ(tif.pages, pages);
  EXPECT_EQ(tif.compression, COMPRESSION_CCITTFAX3);
  EXPECT_EQ(tif.xResolution, 816);
  EXPECT_EQ(tif.yResolution, 784);

  ConversionResult pdf = intake::RunTiff2Pdf(job + ".tif", job + ".pdf");
  ASSERT_TRUE(pdf.Done()) << pdf.process.errorOutput;
  EXPECT_EQ(intake_test::ReadBytes(job + ".pdf").substr(0, 5), "%PDF-");

  ConversionResult fax = intake::RunGhostscript(job + ".pdf", job + ".tiff", false);
  ASSERT_TRUE(fax.Done()) << fax.process.errorOutput;
  TiffFacts tiff = ReadTiff(job + ".tiff");
  EXPECT_TRUE(tiff.opened);
  EXPECT_EQ(tiff.pages, pages);
  EXPECT_EQ(tiff.compression, COMPRESSION_CCITTFAX3);
  EXPECT_EQ(tiff.xResolution, 204);
  EXPECT_EQ(tiff.yResolution, 196);
  EXPECT_TRUE(tiff.hasBlack);
  // An A4 page at fax resolution: about 11.7 inches at 196 lines per inch.
  EXPECT_NEAR(tiff.height, 2292, 10);
  // The converters leave the inputs alone; deleting them is the chain's job.
  EXPECT_TRUE(intake_test::Exists(job));
  EXPECT_TRUE(intake_test::Exists(job + ".tif"));
}

INSTANTIATE_TEST_SUITE_P(Pages, RealConvertersTest, ::testing::Values(1, 5));

// The paper of a job: A4 unless the document sets its own size, whatever the machine's default
// paper (libpaper's file, or PAPERSIZE, saying letter). Fax pages are 1728 pixels wide either
// way; A4 is about 2292 rows at 196 lines per inch, letter about 2156.
struct PaperCase {
  const char* name;
  const char* setPageSize;  // PostScript that sets the size, or ""
  const char* environment;  // variable that makes the machine's default letter
  uint32_t rows;
};

void PrintTo(const PaperCase& c, std::ostream* out) { *out << c.name; }

class PaperSizeTest : public ConversionTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(PaperSizeTest, TheChainKeepsA4AsTheDefaultPaper) {
  const PaperCase& c = GetParam();
  const std::string letterConf = spool_ + "/papersize";
  intake_test::WriteBytes(letterConf, "letter\n");
  ScopedEnv papersize("PAPERSIZE", std::string(c.environment) == "PAPERSIZE" ? "letter" : nullptr);
  ScopedEnv paperconf("PAPERCONF",
                      std::string(c.environment) == "PAPERCONF" ? letterConf.c_str() : nullptr);
  const std::string job =
      Job("job.ps", std::string("%!PS\n") + c.setPageSize +
                        "newpath 100 100 moveto 300 300 lineto 4 setlinewidth stroke showpage\n");

  ASSERT_TRUE(intake::RunGhostscript(job, job + ".tif", true).Done());
  ASSERT_TRUE(intake::RunTiff2Pdf(job + ".tif", job + ".pdf").Done());
  ConversionResult fax = intake::RunGhostscript(job + ".pdf", job + ".tiff", false);
  ASSERT_TRUE(fax.Done()) << fax.process.errorOutput;
  const TiffFacts tiff = ReadTiff(job + ".tiff");
  EXPECT_EQ(tiff.width, 1728u);
  EXPECT_NEAR(tiff.height, c.rows, 10);
  EXPECT_TRUE(tiff.hasBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Paper, PaperSizeTest,
    ::testing::Values(
        PaperCase{"NoSizeLetterByPaperconf", "", "PAPERCONF", 2292},
        PaperCase{"NoSizeLetterByPapersize", "", "PAPERSIZE", 2292},
        PaperCase{"LetterDocument", "<< /PageSize [612 792] >> setpagedevice\n", "PAPERCONF", 2156},
        PaperCase{"LegalDocument", "<< /PageSize [612 1008] >> setpagedevice\n", "", 2744}),
    [](const ::testing::TestParamInfo<PaperCase>& info) { return std::string(info.param.name); });

TEST_F(ConversionTest, APdfJobConvertsLikePostScript) {
  const std::string ps = Job("source.ps", PostScript(2));
  // tiff2pdf of a gs rendering gives a real PDF to start from.
  ASSERT_TRUE(intake::RunGhostscript(ps, ps + ".tif", false).Done());
  ASSERT_TRUE(intake::RunTiff2Pdf(ps + ".tif", spool_ + "/job.pdf").Done());
  const std::string job = spool_ + "/job.pdf";
  ASSERT_TRUE(intake::RunGhostscript(job, job + ".tif", true).Done());
  EXPECT_EQ(ReadTiff(job + ".tif").pages, 2);
}

TEST_F(ConversionTest, IncludeFoldersFromTheSettingsReachGhostscript) {
  // A job that needs a library file found only in the second include folder.
  std::filesystem::create_directories(spool_ + "/lib one");
  std::filesystem::create_directories(spool_ + "/lib 二");
  intake_test::WriteBytes(spool_ + "/lib 二/varnel_mark.ps",
                          "/varnelmark { 100 100 moveto 300 300 lineto stroke } def\n");
  const std::string job = Job("job.ps", "%!PS\n(varnel_mark.ps) runlibfile varnelmark showpage\n");
  EXPECT_EQ(intake::RunGhostscript(job, job + ".tif", false).outcome, Outcome::Failed);
  UseSettings("[converters]\ngs_include=" + spool_ + "/lib one;" + spool_ + "/lib 二\n");
  ConversionResult result = intake::RunGhostscript(job, job + ".tif", false);
  ASSERT_TRUE(result.Done()) << result.process.output;
  EXPECT_TRUE(ReadTiff(job + ".tif").hasBlack);
}

TEST_F(ConversionTest, FailuresAreToldApart) {
  const std::string broken = Job("broken.ps",
                                 "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
                                 "72 72 moveto (x) show nosuchoperator showpage\n");
  ConversionResult failed = intake::RunGhostscript(broken, broken + ".tif", true);
  EXPECT_EQ(failed.outcome, Outcome::Failed);
  EXPECT_NE(failed.process.exitCode, 0);
  EXPECT_NE(failed.process.output.find("undefined"), std::string::npos);

  // A document without a page: gs succeeds and writes nothing.
  const std::string blank = Job("blank.ps", "%!PS\n");
  EXPECT_EQ(intake::RunGhostscript(blank, blank + ".tif", true).outcome, Outcome::NoOutput);

  // tiff2pdf on something that is no TIFF.
  const std::string notTiff = Job("not.tif", "%!PS\n");
  EXPECT_EQ(intake::RunTiff2Pdf(notTiff, notTiff + ".pdf").outcome, Outcome::Failed);
}

TEST_F(ConversionTest, MissingConvertersAreNotStarted) {
  UseSettings("[converters]\ngs=" + spool_ + "/no/gs\ntiff2pdf=varnel-no-such-tiff2pdf\n");
  const std::string job = Job("job.ps", PostScript(1));
  ConversionResult gs = intake::RunGhostscript(job, job + ".tif", true);
  EXPECT_EQ(gs.outcome, Outcome::NotStarted);
  EXPECT_EQ(gs.program, spool_ + "/no/gs");
  EXPECT_EQ(intake::RunTiff2Pdf(job, job + ".pdf").outcome, Outcome::NotStarted);
}

TEST_F(ConversionTest, AConverterOverItsLimitIsStoppedAndFails) {
  const std::string slow = spool_ + "/slow-gs";
  intake_test::WriteScript(slow, "sleep 60\n");
  UseSettings("[converters]\ngs=" + slow + "\n");
  const std::string job = Job("job.ps", PostScript(1));
  ConversionResult result = intake::RunGhostscript(job, job + ".tif", true, {.timeLimit = 300ms});
  EXPECT_EQ(result.outcome, Outcome::TimedOut);
  EXPECT_FALSE(result.Done());
}

}  // namespace
