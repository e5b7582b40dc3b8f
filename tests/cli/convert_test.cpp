// varnel-fax convert: a print job's conversion for a file of the user's, which stays as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>

#include "cli_fixture.h"
#include "intake/intake_fixture.h"
#include "platform/process.h"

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

// The command only reads the document: a readable file converts whoever owns it, through a
// link too, and whatever bytes its name holds (the converters see a copy of our own naming).
struct ReadableCase {
  const char* name;
  const char* setup;
};

void PrintTo(const ReadableCase& c, std::ostream* out) { *out << c.name; }

class ConvertReadableTest : public CliTest, public ::testing::WithParamInterface<ReadableCase> {};

TEST_P(ConvertReadableTest, Converts) {
  const std::string setup = GetParam().setup;
  std::string job = Path("letter.ps");
  cli_test::WriteBytes(job, TwoPages());
  if (setup == "other owner") {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(chown(job.c_str(), 65534, 65534), 0);  // nobody
    ASSERT_EQ(chmod(job.c_str(), 0644), 0);
  } else if (setup == "link") {
    ASSERT_EQ(symlink(job.c_str(), Path("link.ps").c_str()), 0);
    job = Path("link.ps");
  } else if (setup == "latin-1 name") {
    const std::string named = Path("Brief an M\xFCller.ps");  // not UTF-8
    fs::rename(job, named);
    job = named;
  }
  // Run directly: a QProcess argument is text and could not carry the name's bytes.
  const platform::ProcessResult run =
      platform::RunProcess({cli_test::VarnelFax(), "convert", job, "-o", Path("fax.tiff")}, {});
  ASSERT_TRUE(run.Succeeded()) << run.exitCode << "\n" << run.errorOutput;
  const intake_test::TiffFacts fax = intake_test::ReadTiff(Path("fax.tiff"));
  EXPECT_EQ(fax.pages, 2);
  EXPECT_TRUE(fax.hasBlack);
  EXPECT_EQ(cli_test::ReadBytes(job), TwoPages());
}

INSTANTIATE_TEST_SUITE_P(Files, ConvertReadableTest,
                         ::testing::Values(ReadableCase{"OwnedByAnotherUser", "other owner"},
                                           ReadableCase{"SymbolicLink", "link"},
                                           ReadableCase{"NameNotUtf8", "latin-1 name"}),
                         [](const ::testing::TestParamInfo<ReadableCase>& info) {
                           return std::string(info.param.name);
                         });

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
  } else if (setup == "no gs") {
    cli_test::WriteBytes(job, TwoPages());
    UseSettings("[converters]\ngs=" + Path("no-such-folder/gs") + "\n");
  } else if (setup == "gs fails") {
    cli_test::WriteBytes(job, TwoPages());
    intake_test::WriteScript(Path("bad-gs"), "echo 'broken interpreter' >&2\nexit 3\n");
    UseSettings("[converters]\ngs=" + Path("bad-gs") + "\n");
  } else if (setup == "gs names") {
    // A converter whose report names the file it was given: the user reads the job's name.
    cli_test::WriteBytes(job, TwoPages());
    intake_test::WriteScript(
        Path("naming-gs"),
        "for a; do last=$a; done\necho \"Error: cannot read $last\" >&2\nexit 1\n");
    UseSettings("[converters]\ngs=" + Path("naming-gs") + "\n");
  }  // "missing": no job at all
  const std::string before = cli_test::ReadBytes(job);

  const CliRun run = Run({"convert", job, "-o", "fax.tiff"});
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run;
  EXPECT_FALSE(fs::exists(Path("fax.tiff")));
  EXPECT_EQ(cli_test::ReadBytes(job), before);
  EXPECT_FALSE(TempFoldersLeft(TempParent()));
  // Each reason is a line of this command's; none names the temporary folder, gone by now.
  for (const std::string& line : cli_test::Lines(run.err)) {
    EXPECT_EQ(line.rfind("varnel-fax convert: ", 0), 0u) << run;
  }
  EXPECT_EQ(run.err.find(TempParent()), std::string::npos) << run;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ConvertRefusedTest,
    ::testing::Values(ConvertRefusal{"NotPostScript", "jpeg", "PostScript"},
                      ConvertRefusal{"Missing", "missing", "job.ps"},
                      ConvertRefusal{"GhostscriptMissing", "no gs", "gs"},
                      ConvertRefusal{"GhostscriptFails", "gs fails", "broken interpreter"},
                      ConvertRefusal{"GhostscriptFailsOnTheCopy", "gs names", "job.ps：转换失败"}),
    [](const ::testing::TestParamInfo<ConvertRefusal>& info) {
      return std::string(info.param.name);
    });

}  // namespace
