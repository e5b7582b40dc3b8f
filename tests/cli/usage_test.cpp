// varnel-fax's command line itself: every subcommand's help, and usage errors end with status 2
// before anything is done.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_args.h"
#include "cli_fixture.h"

namespace {

using cli_test::CliRun;

// Calls the parser directly, with no process started. Operands keep their order while options are
// picked out from between them, and "--" ends the options, so "-c" becomes an operand although no
// spec knows it.
TEST(CliArgs, OptionsAndOperandsInAnyOrder) {
  // Each spec holds the short form, the long form and whether a value follows; an empty short form
  // means there is only the long one.
  const std::vector<cli::OptionSpec> specs = {{"-o", "--output", true}, {"", "--json", false}};
  const cli::ParsedArgs parsed =
      cli::ParseArgs({"a", "-o", "x.tif", "--json", "b", "--output=y.tif", "--", "-c"}, specs);
  EXPECT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.help);
  EXPECT_EQ(parsed.operands, (std::vector<std::string>{"a", "b", "-c"}));
  // Both spellings feed one option, looked up by its long name: "-o x.tif" sets it first, then
  // "--output=y.tif" replaces that.
  EXPECT_EQ(parsed.Value("--output"), "y.tif");  // the last one counts
  EXPECT_TRUE(parsed.Has("--json"));
  EXPECT_FALSE(parsed.Has("--missing"));
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* errorText;  // part of the stderr line
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UsageCase; without it a failure would print the struct's raw bytes.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageErrorTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, EndsWithStatusTwoAndSaysWhy) {
  const UsageCase& c = GetParam();
  // A valid page for the cases that name input.ps, so that their failure comes from the command
  // line and not from a bad document.
  cli_test::WriteBytes(Path("input.ps"), cli_test::PostScriptPage());
  const CliRun run = Run(c.args);
  // Stops here if the program did not start, since the status and output checked below would then
  // mean nothing.
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 2) << run;
  EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run;
  EXPECT_EQ(run.out, "");
  // One line says why (the overview aside, which is the answer to no command at all).
  if (!c.args.empty()) {
    EXPECT_EQ(cli_test::Lines(run.err).size(), 1u) << run;
  }
  // Nothing was made or touched.
  EXPECT_FALSE(std::filesystem::exists(Path("out.tif")));
  EXPECT_FALSE(std::filesystem::exists(SendLogPath()));
}

// The recipient cases also pin the splitting: "0101,not a fax" is cut at the comma and at the
// spaces, so the first bad recipient reported is "not", and " , " leaves none at all. Case names
// become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "用法：varnel-fax"},
        UsageCase{"UnknownCommand", {"fax"}, "未知命令 'fax'"},
        UsageCase{"RenderWithoutOutput", {"render", "input.jpg"}, "-o 输出.tif"},
        UsageCase{"RenderWithoutImage", {"render", "-o", "out.tif"}, "请至少给出一个图像"},
        UsageCase{"RenderUnknownOption", {"render", "-x", "a.jpg", "-o", "out.tif"}, "未知选项 -x"},
        UsageCase{"OptionWithoutValue", {"render", "a.jpg", "-o"}, "需要一个值"},
        UsageCase{"ConvertWithoutOutput", {"convert", "input.ps"}, "-o 输出.tiff"},
        UsageCase{"NotifyWithoutJob", {"notify"}, "请给出一个文档"},
        UsageCase{"SendWithoutRecipients", {"send", "input.ps"}, "-t 接收人"},
        UsageCase{"SendWithoutFile", {"send", "-t", "0101"}, "请至少给出一个文件"},
        UsageCase{"SendEmptyRecipients", {"send", "-t", " , ", "input.ps"}, "没有接收人"},
        UsageCase{
            "SendBadRecipient", {"send", "-t", "0101,not a fax", "input.ps"}, "接收人无效：not"},
        UsageCase{"LogOperand", {"log", "extra"}, "不带参数"},
        UsageCase{"LogBadDate", {"log", "--since", "yesterday"}, "--since"},
        UsageCase{"LogFlagWithValue", {"log", "--json=1"}, "不带值"},
        UsageCase{"ResendNothing", {"resend"}, "请至少给出一个记录编号"},
        UsageCase{"ResendNotANumber", {"resend", "7", "x"}, "不是记录编号：x"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

class HelpTest : public CliTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HelpTest, PrintsItsUsageAndSucceeds) {
  const std::string command = GetParam();
  const CliRun run = Run({command, "--help"});
  EXPECT_EQ(run.exitCode, 0) << run;
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(run.out.rfind("用法：varnel-fax " + command, 0), 0u) << run;
  EXPECT_NE(run.out.find("退出状态："), std::string::npos) << run;
  EXPECT_EQ(run.err, "");
}

// scan is not in this list; its help is checked with the linked executable below.
INSTANTIATE_TEST_SUITE_P(Commands, HelpTest,
                         ::testing::Values("render", "convert", "send", "notify", "log", "resend",
                                           "contacts"));

TEST_F(CliTest, OverviewNamesEveryCommand) {
  const CliRun run = Run({"--help"});
  EXPECT_EQ(run.exitCode, 0) << run;
  for (const char* command : {"render", "convert", "send", "notify", "log", "resend", "contacts"}) {
    // The two spaces before and one after tie the match to the command's own entry: "varnel-fax
    // log" elsewhere in the text would not count.
    EXPECT_NE(run.out.find(std::string("  ") + command + " "), std::string::npos) << command;
  }
  EXPECT_NE(run.out.find("退出状态：0 成功；1 失败"), std::string::npos) << run;
}

// varnel-fax runs scan itself and hands every other command to varnel-fax-commands, found
// from where the executable really lies: a link to it elsewhere works, a copy alone still
// prints the overview and scans, and says what is missing for another command.
TEST_F(CliTest, CommandsRunInTheCompanionsBesideTheRealExecutable) {
  std::filesystem::create_directories(Path("bin"));
  std::filesystem::create_symlink(cli_test::VarnelFax(), Path("bin/linked"));
  // One command of each kind: scan runs in the executable itself, log has to find the companion
  // through the link.
  for (const char* command : {"scan", "log"}) {
    const CliRun linked = Run({command, "--help"}, Path("bin/linked"));
    EXPECT_EQ(linked.exitCode, 0) << linked;
    EXPECT_EQ(linked.out.rfind(std::string("用法：varnel-fax ") + command, 0), 0u) << linked;
  }

  std::filesystem::copy_file(cli_test::VarnelFax(), Path("bin/alone"));
  const CliRun alone = Run({"log"}, Path("bin/alone"));
  // Status 1, not 2: the command line is right, but the command cannot be run.
  EXPECT_EQ(alone.exitCode, 1) << alone;
  EXPECT_NE(alone.err.find("找不到 varnel-fax-commands"), std::string::npos) << alone;
  EXPECT_EQ(alone.out, "");
  // The first round passes --help twice and gets the overview, the second gets scan's help; both
  // begin with the prefix checked here.
  for (const char* asked : {"--help", "scan"}) {
    const CliRun own = Run({asked, "--help"}, Path("bin/alone"));
    EXPECT_EQ(own.exitCode, 0) << own;
    EXPECT_EQ(own.out.rfind("用法：varnel-fax", 0), 0u) << own;
  }
}

}  // namespace
