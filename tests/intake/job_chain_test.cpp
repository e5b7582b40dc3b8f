// The conversion chain J -> J.tif -> J.pdf -> J.tiff with real converters, and with stand-in
// converters that fail or hang at one step: what is deleted, what stays, what the user reads.
#include "intake/job_chain.h"

#include <gtest/gtest.h>

#include "intake/intake_fixture.h"

namespace {

using intake::ChainResult;
using intake::ChainStep;
using intake_test::Exists;
using intake_test::PostScript;
using Outcome = intake::ConversionResult::Outcome;
using namespace std::chrono_literals;

class JobChainTest : public IntakeTest {
 protected:
  // Checks `job` as the listener does, then converts it.
  ChainResult Convert(const std::string& job, intake::ConverterLimits limits = {}) {
    // The identity taken here is what lets ConvertJob tell the checked file from a later one under
    // the same name. A refusal is recorded without stopping, so the conversion still runs and its
    // result shows up too.
    intake::JobFileCheck check = intake::CheckJobFile(job);
    EXPECT_TRUE(check.accepted) << check.reason;
    return intake::ConvertJob(intake::NamesFor(job), check.identity, limits);
  }

  // A gs stand-in that fails (exit 2, with a report) at fax resolution and runs the real gs
  // otherwise.
  void FailAtFaxResolution() {
    const std::string script = spool_ + "/gs-wrapper";
    // "$*" joins all arguments, so the pattern matches wherever the resolution stands. The first
    // step passes -r816x784 and falls through to the real gs; the last passes -r204x196 and exits
    // 2 before gs starts. With exec, gs takes the shell's place and its exit status reaches the
    // caller unchanged.
    intake_test::WriteScript(
        script,
        "case \"$*\" in *-r204x196*) echo 'fax step broke' >&2; exit 2;; esac\n"
        "exec gs \"$@\"\n");
    UseSettings("[converters]\ngs=" + script + "\n");
  }

  // The flags follow the chain's order: J, J.tif, J.pdf, J.tiff. Exists uses lstat, so a dangling
  // link would count as present.
  void ExpectLeft(const std::string& job, bool j, bool tif, bool pdf, bool tiff) {
    EXPECT_EQ(Exists(job), j);
    EXPECT_EQ(Exists(job + ".tif"), tif);
    EXPECT_EQ(Exists(job + ".pdf"), pdf);
    EXPECT_EQ(Exists(job + ".tiff"), tiff);
  }
};

TEST_F(JobChainTest, ADoneJobLeavesOnlyTheFaxTiff) {
  const std::string job = Job("job7.ps", PostScript(5));
  ChainResult result = Convert(job);
  ASSERT_TRUE(result.done) << intake::DescribeChainFailure(intake::NamesFor(job), result, {});
  ExpectLeft(job, false, false, false, true);
  intake_test::TiffFacts fax = intake_test::ReadTiff(job + ".tiff");
  EXPECT_EQ(fax.pages, 5);
  // ReadTiff sets compression to 0 when a later page differs in compression or resolution, so this
  // check also extends the first page's 204 and 196 below to all five pages.
  EXPECT_EQ(fax.compression, COMPRESSION_CCITTFAX3);
  EXPECT_EQ(fax.xResolution, 204);
  EXPECT_EQ(fax.yResolution, 196);
}

TEST_F(JobChainTest, AFailedFirstStepKeepsTheJobAndLeavesNoPartialTiff) {
  // The first page is complete before the unknown operator stops gs, so the failure comes after
  // output may already have been written.
  const std::string job = Job("broken.ps",
                              "%!PS\n72 72 moveto 200 200 lineto stroke showpage\n"
                              "nosuchoperator showpage\n");
  ChainResult result = Convert(job);
  ASSERT_FALSE(result.done);
  EXPECT_EQ(result.failedStep, ChainStep::HighResolutionTiff);
  EXPECT_EQ(result.conversion.outcome, Outcome::Failed);
  EXPECT_EQ(result.keptFile, job);
  ExpectLeft(job, true, false, false, false);

  const std::string text = intake::DescribeChainFailure(intake::NamesFor(job), result, {});
  EXPECT_NE(text.find("打印任务转换失败：" + job), std::string::npos) << text;
  EXPECT_NE(text.find("步骤：打印文件转高分辨率 TIFF（gs）"), std::string::npos) << text;
  EXPECT_NE(text.find("退出码"), std::string::npos) << text;
  EXPECT_NE(text.find("任务文件保留在：" + job), std::string::npos) << text;
  // "undefined" is the PostScript error name for an unknown operator.
  EXPECT_NE(text.find("undefined"), std::string::npos) << "gs's own report: " << text;
}

TEST_F(JobChainTest, AFailedLaterStepKeepsItsInputAndDeletesOnlyWhatWasConverted) {
  FailAtFaxResolution();
  const std::string job = Job("job.ps", PostScript(1));
  ChainResult result = Convert(job);
  ASSERT_FALSE(result.done);
  EXPECT_EQ(result.failedStep, ChainStep::FaxTiff);
  EXPECT_EQ(result.keptFile, job + ".pdf");
  // J and J.tif went as their successors were made. J.pdf is the failed step's input and now the
  // only copy of the job.
  ExpectLeft(job, false, false, true, false);
  const std::string text = intake::DescribeChainFailure(intake::NamesFor(job), result, {});
  EXPECT_NE(text.find("步骤：PDF 转传真 TIFF"), std::string::npos) << text;
  EXPECT_NE(text.find("fax step broke"), std::string::npos) << text;
  EXPECT_NE(text.find("任务文件保留在：" + job + ".pdf"), std::string::npos) << text;
}

TEST_F(JobChainTest, AMissingTiff2PdfKeepsTheHighResolutionTiff) {
  // The folder does not exist, so the program cannot be started at all, unlike one that runs and
  // fails.
  UseSettings("[converters]\ntiff2pdf=" + spool_ + "/none/tiff2pdf\n");
  const std::string job = Job("job.ps", PostScript(1));
  ChainResult result = Convert(job);
  ASSERT_FALSE(result.done);
  EXPECT_EQ(result.failedStep, ChainStep::Pdf);
  EXPECT_EQ(result.conversion.outcome, Outcome::NotStarted);
  ExpectLeft(job, false, true, false, false);
  EXPECT_NE(intake::DescribeChainFailure(intake::NamesFor(job), result, {}).find("无法启动"),
            std::string::npos);
}

TEST_F(JobChainTest, AHangingConverterIsStoppedAndThePartialOutputRemoved) {
  // Writes part of its output, then hangs.
  const std::string script = spool_ + "/hanging-gs";
  // "for a" without a list walks the script's arguments, and the expansion strips the option's
  // prefix: -sOutputFile=/x/job.ps.tif writes to /x/job.ps.tif.
  intake_test::WriteScript(script,
                           "for a; do case \"$a\" in -sOutputFile=*) echo partial > "
                           "\"${a#-sOutputFile=}\";; esac; done\nsleep 60\n");
  UseSettings("[converters]\ngs=" + script + "\n");
  const std::string job = Job("job.ps", PostScript(1));
  intake::ConverterLimits limits{.timeLimit = 2s};  // time to write the partial output
  ChainResult result = Convert(job, limits);
  ASSERT_FALSE(result.done);
  EXPECT_EQ(result.conversion.outcome, Outcome::TimedOut);
  ExpectLeft(job, true, false, false, false);
  // The same limits are passed again because the message quotes them, here as 2 seconds.
  EXPECT_NE(intake::DescribeChainFailure(intake::NamesFor(job), result, limits).find("2 秒未结束"),
            std::string::npos);
}

TEST_F(JobChainTest, AnOutputThatExistedBeforeIsNotRemovedOnFailure) {
  FailAtFaxResolution();
  const std::string job = Job("job.ps", PostScript(1));
  // This is the failing step's own output name. The wrapper exits without writing, so only the
  // chain's cleanup could disturb the file.
  intake_test::WriteBytes(job + ".tiff", "a fax kept from before");
  ChainResult result = Convert(job);
  ASSERT_FALSE(result.done);
  EXPECT_EQ(intake_test::ReadBytes(job + ".tiff"), "a fax kept from before");
}

TEST_F(JobChainTest, AJobSwappedAfterItsCheckIsNotDeleted) {
  const std::string job = Job("job.ps", PostScript(1));
  intake::JobFileCheck check = intake::CheckJobFile(job);
  ASSERT_TRUE(check.accepted);
  // Another file takes the job's name between the check and the conversion.
  const std::string other = Job("other", PostScript(2));
  // The rename puts a different file under the same path, so only the identity can reveal the
  // swap.
  std::filesystem::rename(other, job);
  // Convert would check again and take the new file's identity, so ConvertJob is called directly
  // with the old one.
  ChainResult result = intake::ConvertJob(intake::NamesFor(job), check.identity, {});
  ASSERT_TRUE(result.done);
  EXPECT_EQ(intake_test::ReadBytes(job), PostScript(2)) << "not the checked file: kept";
  EXPECT_FALSE(Exists(job + ".tif"));
  EXPECT_FALSE(Exists(job + ".pdf"));
}

}  // namespace
