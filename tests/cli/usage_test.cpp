// varnel-fax's command line itself: every subcommand's help, and usage errors end with status 2
// before anything is done.
#include <gtest/gtest.h>

#include "cli/cli_args.h"
#include "cli_fixture.h"

namespace {

using cli_test::CliRun;

TEST(CliArgs, OptionsAndOperandsInAnyOrder) {
  const std::vector<cli::OptionSpec> specs = {{"-o", "--output", true}, {"", "--json", false}};
  const cli::ParsedArgs parsed =
      cli::ParseArgs({"a", "-o", "x.tif", "--json", "b", "--output=y.tif", "--", "-c"}, specs);
  EXPECT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.help);
  EXPECT_EQ(parsed.operands, (std::vector<std::string>{"a", "b", "-c"}));
  EXPECT_EQ(parsed.Value("--output"), "y.tif");  // the last one counts
  EXPECT_TRUE(parsed.Has("--json"));
  EXPECT_FALSE(parsed.Has("--missing"));
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* errorText;  // part of the stderr line
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageErrorTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, EndsWithStatusTwoAndSaysWhy) {
  const UsageCase& c = GetParam();
  cli_test::WriteBytes(Path("input.ps"), cli_test::PostScriptPage());
  const CliRun run = Run(c.args);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 2) << run;
  EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run;
  EXPECT_EQ(run.out, "");
  // Nothing was made or touched.
  EXPECT_FALSE(std::filesystem::exists(Path("out.tif")));
  EXPECT_FALSE(std::filesystem::exists(SendLogPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "Usage: varnel-fax"},
        UsageCase{"UnknownCommand", {"fax"}, "unknown command 'fax'"},
        UsageCase{"RenderWithoutOutput", {"render", "input.jpg"}, "-o OUT.tif"},
        UsageCase{"RenderWithoutImage", {"render", "-o", "out.tif"}, "exactly one IMAGE"},
        UsageCase{"RenderTwoImages", {"render", "a.jpg", "b.jpg", "-o", "out.tif"}, "exactly one"},
        UsageCase{
            "RenderUnknownOption", {"render", "-x", "a.jpg", "-o", "out.tif"}, "unknown option -x"},
        UsageCase{"OptionWithoutValue", {"render", "a.jpg", "-o"}, "needs a value"},
        UsageCase{"ConvertWithoutOutput", {"convert", "input.ps"}, "-o OUT.tiff"},
        UsageCase{"NotifyWithoutJob", {"notify"}, "exactly one JOB"},
        UsageCase{"SendWithoutRecipients", {"send", "input.ps"}, "-t RECIPIENTS"},
        UsageCase{"SendWithoutFile", {"send", "-t", "0101"}, "exactly one FILE"},
        UsageCase{"SendEmptyRecipients", {"send", "-t", " , ", "input.ps"}, "no recipient"},
        UsageCase{"SendBadRecipient", {"send", "-t", "0101,not a fax", "input.ps"}, "not"},
        UsageCase{"LogOperand", {"log", "extra"}, "takes no operand"},
        UsageCase{"LogBadDate", {"log", "--since", "yesterday"}, "--since"},
        UsageCase{"LogFlagWithValue", {"log", "--json=1"}, "takes no value"},
        UsageCase{"ResendNothing", {"resend"}, "give at least one ID"},
        UsageCase{"ResendNotANumber", {"resend", "7", "x"}, "not a row ID: x"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

class HelpTest : public CliTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HelpTest, PrintsItsUsageAndSucceeds) {
  const std::string command = GetParam();
  const CliRun run = Run({command, "--help"});
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out.rfind("Usage: varnel-fax " + command, 0), 0u) << run;
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Commands, HelpTest,
                         ::testing::Values("render", "convert", "send", "notify", "log", "resend"));

TEST_F(CliTest, OverviewNamesEveryCommand) {
  const CliRun run = Run({"--help"});
  EXPECT_EQ(run.exitCode, 0) << run;
  for (const char* command : {"render", "convert", "send", "notify", "log", "resend"}) {
    EXPECT_NE(run.out.find(std::string("  ") + command + " "), std::string::npos) << command;
  }
}

}  // namespace
