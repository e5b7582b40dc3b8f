// varnel-fax convert: a print job's conversion for a file of the user's, which stays as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>

#include "cli_fixture.h"
#include "intake/intake_fixture.h"

namespace {

using cli_test::CliRun;
namespace fs = std::filesystem;

std::string TwoPages() { return intake_test::PostScript(2); }

bool MakePdf(const std::string& ps, const std::string& pdf) {
  QProcess gs;
  gs.start("gs", {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                  QString::fromStdString("-sOutputFile=" + pdf), QString::fromStdString(ps)});
  return gs.waitForFinished(120000) && gs.exitCode() == 0 && fs::exists(pdf);
}

bool TempFoldersLeft(const std::string& parent) {
  return fs::exists(parent) && !fs::is_empty(parent);
}

TEST_F(CliTest, ConvertsPostScriptToAFaxTiffAndKeepsTheJob) {
  cli_test::WriteBytes(Path("letter.ps"), TwoPages());
  const CliRun run = Run({"convert", "letter.ps", "-o", "letter.tiff"});
  ASSERT_EQ(run.exitCode, 0) << run;
  const intake_test::TiffFacts fax = intake_test::ReadTiff(Path("letter.tiff"));
  ASSERT_TRUE(fax.opened);
  EXPECT_EQ(fax.pages, 2);
  EXPECT_EQ(fax.compression, 3);  // Group 3, as the printer's jobs
  EXPECT_EQ(fax.xResolution, 204);
  EXPECT_EQ(fax.yResolution, 196);
  EXPECT_TRUE(fax.hasBlack);
  EXPECT_EQ(cli_test::ReadBytes(Path("letter.ps")), TwoPages());
  // No J.tif, J.pdf or J.tiff beside the job, no temporary folder left.
  for (const char* suffix : {".tif", ".pdf", ".tiff"}) {
    EXPECT_FALSE(fs::exists(Path("letter.ps") + suffix)) << suffix;
  }
  EXPECT_FALSE(TempFoldersLeft(TempParent()));
}

TEST_F(CliTest, ConvertsPdf) {
  cli_test::WriteBytes(Path("letter.ps"), TwoPages());
  ASSERT_TRUE(MakePdf(Path("letter.ps"), Path("letter.pdf")));
  const CliRun run = Run({"convert", Path("letter.pdf"), "-o", Path("out/fax.tiff")});
  // Its folder does not exist: nothing can be written there.
  EXPECT_EQ(run.exitCode, 1) << run;
  fs::create_directories(Path("out"));
  const CliRun again = Run({"convert", Path("letter.pdf"), "-o", Path("out/fax.tiff")});
  ASSERT_EQ(again.exitCode, 0) << again;
  const intake_test::TiffFacts fax = intake_test::ReadTiff(Path("out/fax.tiff"));
  EXPECT_EQ(fax.pages, 2);
  EXPECT_EQ(fax.compression, 3);
}

struct ConvertRefusal {
  const char* name;
  const char* setup;  // what the job is
  const char* errorText;
};

void PrintTo(const ConvertRefusal& c, std::ostream* out) { *out << c.name; }

class ConvertRefusedTest : public CliTest, public ::testing::WithParamInterface<ConvertRefusal> {};

TEST_P(ConvertRefusedTest, FailsWithStatusOneAndLeavesTheJob) {
  const ConvertRefusal& c = GetParam();
  const std::string setup = c.setup;
  std::string job = Path("job.ps");
  if (setup == "jpeg") {
    cli_test::WriteBytes(job, std::string("\xFF\xD8\xFF\xE0", 4) + "not PostScript");
  } else if (setup == "symlink") {
    cli_test::WriteBytes(Path("real.ps"), TwoPages());
    ASSERT_EQ(symlink(Path("real.ps").c_str(), job.c_str()), 0);
  } else if (setup == "no gs") {
    cli_test::WriteBytes(job, TwoPages());
    UseSettings("[converters]\ngs=" + Path("no-such-folder/gs") + "\n");
  } else if (setup == "gs fails") {
    cli_test::WriteBytes(job, TwoPages());
    intake_test::WriteScript(Path("bad-gs"), "echo 'broken interpreter' >&2\nexit 3\n");
    UseSettings("[converters]\ngs=" + Path("bad-gs") + "\n");
  }  // "missing": no job at all
  const std::string before = cli_test::ReadBytes(job);

  const CliRun run = Run({"convert", job, "-o", "fax.tiff"});
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run;
  EXPECT_FALSE(fs::exists(Path("fax.tiff")));
  EXPECT_EQ(cli_test::ReadBytes(job), before);
  EXPECT_FALSE(TempFoldersLeft(TempParent()));
}

INSTANTIATE_TEST_SUITE_P(Jobs, ConvertRefusedTest,
                         ::testing::Values(ConvertRefusal{"NotPostScript", "jpeg", "PostScript"},
                                           ConvertRefusal{"SymbolicLink", "symlink", "job.ps"},
                                           ConvertRefusal{"Missing", "missing", "job.ps"},
                                           ConvertRefusal{"GhostscriptMissing", "no gs", "gs"},
                                           ConvertRefusal{"GhostscriptFails", "gs fails",
                                                          "broken interpreter"}),
                         [](const ::testing::TestParamInfo<ConvertRefusal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
