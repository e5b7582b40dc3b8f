// varnel-fax contacts on a real log file, and send -t with contact names (a real SMTP server on
// loopback): names resolved to their numbers, unknown and ambiguous names refused by name.
#include "platform/gbk.h"
#include "send_fixture.h"

namespace {

using cli_test::CliRun;
using cli_test::Fields;
using cli_test::Lines;

// The empty subclass gives these tests a suite name of their own on top of SendTest's server and
// fax helpers. The ids expected below start at 1, so each test relies on a log that no other test
// has written to.
class ContactsCommandTest : public SendTest {};

TEST_F(ContactsCommandTest, ListIsEmptyWithoutALogAndMakesNone) {
  const CliRun run = Run({"contacts", "list"});
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // Contacts are kept in the send log's file, and merely listing them must not create it.
  EXPECT_FALSE(std::filesystem::exists(SendLogPath()));
}

TEST_F(ContactsCommandTest, AddThenListOneTabSeparatedLineEach) {
  CliRun run = Run({"contacts", "add", "--name", "张三", "--company", "华北贸易", "--fax",
                    "010-1234 5678", "--email", "zs@example.test"});
  ASSERT_EQ(run.exitCode, 0) << run;
  // The number was typed as "010-1234 5678"; the hyphen and the space are dropped before it is
  // stored and printed.
  EXPECT_EQ(Lines(run.out),
            std::vector<std::string>{"1\t张三\t华北贸易\t01012345678\tzs@example.test"});
  run = Run({"contacts", "add", "--fax", "0202", "--name", "Alice"});
  ASSERT_EQ(run.exitCode, 0) << run;
  run = Run({"contacts", "list"});
  ASSERT_EQ(run.exitCode, 0) << run;
  // Left-out company and email stay as empty fields between their tabs, so a line still splits
  // into five. Alice leads although she was added second.
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"2\tAlice\t\t0202\t",
                                      "1\t张三\t华北贸易\t01012345678\tzs@example.test"}));
  EXPECT_EQ(run.err, "");
}

TEST_F(ContactsCommandTest, ImportPrintsTheCountAndEachSkippedEntryOnStderr) {
  cli_test::WriteBytes(Path("book.csv"),
                       platform::Utf8ToGbk("姓名,公司,传真,邮箱\r\n张三,\"甲, 乙\",0101,\r\n"
                                           "李四,,,ls@example.test\r\n王五,,0303,\r\n"));
  CliRun run = Run({"contacts", "import", Path("book.csv")});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{"已导入 2 个联系人"});
  EXPECT_EQ(Lines(run.err),
            std::vector<std::string>{"varnel-fax contacts: 跳过 第 3 行（李四）：没有传真号码"});
  run = Run({"contacts", "list"});
  ASSERT_EQ(Lines(run.out).size(), 2u) << run;
  EXPECT_EQ(Fields(Lines(run.out)[0])[2], "甲, 乙");
  // The same file again adds nothing: every entry is in the book already.
  run = Run({"contacts", "import", Path("book.csv")});
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{"已导入 0 个联系人"});
  // Three lines now: 张三 and 王五 as duplicates, and 李四 still without a number. Skipped entries do
  // not change the exit status.
  EXPECT_EQ(Lines(run.err).size(), 3u) << run;
}

TEST_F(ContactsCommandTest, MistakesEndWithTheirStatusAndReason) {
  cli_test::WriteBytes(Path("plain.csv"), "张三,0101\n");
  // Status 2 stands for a mistake in the arguments, status 1 for a file that cannot be read or
  // used. The bare file names work because the child's working directory is the test folder.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* reason;
  } cases[] = {
      {{"contacts"}, 2, "请给出 list、add 或 import"},
      {{"contacts", "remove"}, 2, "未知的操作 'remove'"},
      {{"contacts", "add", "--name", "张三"}, 2, "add 需要 --name 和 --fax"},
      {{"contacts", "add", "--name", "张三", "--fax", "call me"}, 2, "传真号码无效：call me"},
      {{"contacts", "list", "--fax", "0101"}, 2, "只用于 add"},
      {{"contacts", "import"}, 2, "import 需要一个文件"},
      {{"contacts", "import", "missing.vcf"}, 1, "无法读取 missing.vcf"},
      {{"contacts", "import", "plain.csv"}, 1, "第一行应是列名"},
  };
  for (const auto& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.status) << run;
    EXPECT_EQ(run.out, "") << run;
    ASSERT_EQ(Lines(run.err).size(), 1u) << run;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run;
  }
  // None of the refused calls may have stored 张三, who is named in two of the cases and in
  // plain.csv.
  EXPECT_EQ(Run({"contacts", "list"}).out, "");
}

TEST_F(ContactsCommandTest, SendResolvesNamesAndRefusesUnknownOnesByName) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  ASSERT_EQ(Run({"contacts", "add", "--name", "张三", "--fax", "0101"}).exitCode, 0);
  ASSERT_EQ(Run({"contacts", "add", "--name", "Bob Lee", "--fax", "0202"}).exitCode, 0);
  const std::string fax = FaxTiff("fax.tif");

  // One unknown name refuses the whole command, so the valid 0303 gets no message either.
  CliRun run = Run({"send", "-t", "0303, 王五", fax});
  EXPECT_EQ(run.exitCode, 2) << run;
  EXPECT_NE(run.err.find("接收人无效：王五"), std::string::npos) << run;
  EXPECT_TRUE(server.Messages().empty());

  // Repeated -t options add up in order, and "bob lee" finds "Bob Lee" whatever the case.
  run = Run({"send", "-t", "张三", "-t", "bob lee", fax});
  EXPECT_EQ(run.exitCode, 0) << run;
  const std::vector<std::string> lines = Lines(run.out);
  // One line for each of the two recipients, then the closing line of the submission.
  ASSERT_EQ(lines.size(), 3u) << run;
  EXPECT_EQ(Fields(lines[0])[0], "0101");
  EXPECT_EQ(Fields(lines[1])[0], "0202");
  std::vector<std::string> subjects;
  for (const StoredMail& mail : server.Messages()) subjects.push_back(mail.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"0101", "0202"}));
}

TEST_F(ContactsCommandTest, HelpDescribesTheLines) {
  const CliRun run = Run({"contacts", "--help"});
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_NE(run.out.find("ID  NAME  COMPANY  FAX  EMAIL"), std::string::npos) << run;
  EXPECT_NE(Run({"--help"}).out.find("contacts"), std::string::npos);
}

}  // namespace
