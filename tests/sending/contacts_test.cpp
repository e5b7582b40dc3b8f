// The address book in the send log's file: the store, a log of the version before it gaining
// its table with its rows kept, and contact names in a recipients line.
#include "sending/contacts.h"

#include "sending/recipient_names.h"
#include "sending/send_log_fixture.h"

namespace {

using sending::Contact;
using sending::ContactBook;
using sending::ResolveRecipientNames;
using sendlog_test::Sql;

// Keeps the order of the contacts, so comparing the result checks the sorting as well.
std::vector<std::string> Names(const std::vector<Contact>& contacts) {
  std::vector<std::string> names;
  for (const Contact& contact : contacts) names.push_back(contact.name);
  return names;
}

class ContactBookTest : public SendLogTest {};

TEST_F(ContactBookTest, AddsListsFindsEditsAndRemoves) {
  std::unique_ptr<sending::SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  ContactBook book(*log);
  std::string error;
  // Add returns the new contact's id, or 0 with the reason in `error`; the id is needed for the
  // removal below.
  const int64_t zhang =
      book.Add({0, " 张三 ", "华北贸易", "010-1234 5678", "zs@example.test"}, error);
  ASSERT_NE(zhang, 0) << error;
  ASSERT_NE(book.Add({0, "alice", "", "(021) 8765.4321", ""}, error), 0) << error;
  ASSERT_NE(book.Add({0, "Bob Lee", "", "+86 10 5555 0000", ""}, error), 0) << error;

  const std::vector<Contact> all = book.List(&error);
  EXPECT_TRUE(error.empty()) << error;
  // The order ignores case: by bytes "Bob Lee" would come before "alice", since capitals sort
  // first.
  EXPECT_EQ(Names(all), (std::vector<std::string>{"alice", "Bob Lee", "张三"}));
  // Stored trimmed and as digits, the "+" kept.
  const std::vector<Contact> found = book.FindByName("张三");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].fax, "01012345678");
  EXPECT_EQ(found[0].company, "华北贸易");
  // Finding by name ignores case too, but takes the whole name: "张" alone does not find 张三.
  EXPECT_EQ(book.FindByName("ALICE").size(), 1u);
  EXPECT_EQ(book.FindByName("bob lee")[0].fax, "+861055550000");
  EXPECT_TRUE(book.FindByName("张").empty());

  // The copy carries the id, which tells Edit which row to change.
  Contact changed = found[0];
  changed.fax = "0109999";
  ASSERT_TRUE(book.Edit(changed, error)) << error;
  EXPECT_EQ(book.FindByName("张三")[0].fax, "0109999");
  ASSERT_TRUE(book.Remove(zhang, error)) << error;
  EXPECT_TRUE(book.FindByName("张三").empty());
  // A contact removed meanwhile (another window) is said to be gone.
  EXPECT_FALSE(book.Remove(zhang, error));
  EXPECT_NE(error.find("没有这个联系人"), std::string::npos) << error;
  // `changed` still holds the id of the removed row, so there is nothing left to edit and the call
  // must fail.
  EXPECT_FALSE(book.Edit(changed, error));
}

TEST_F(ContactBookTest, RefusesContactsThatCannotBeSentTo) {
  std::unique_ptr<sending::SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  ContactBook book(*log);
  // Each contact breaks one rule and is sound otherwise, so the reason can come from that rule
  // alone. The last three guard the recipients line, where commas part the entries, angle brackets
  // hold the number after a name, and a name that is itself a number could not be told from one.
  const struct {
    Contact contact;
    const char* reason;
  } cases[] = {
      {{0, "  ", "", "0101", ""}, "没有名称"},
      {{0, "张三", "", "", ""}, "没有传真号码"},
      {{0, "张三", "", "0101 ext 2", ""}, "传真号码无效：0101 ext 2"},
      {{0, "张三", "", "01+01", ""}, "传真号码无效"},
      {{0, "张三", "", "0101", "not-an-address"}, "电子邮件地址无效"},
      {{0, "Lee, Bob", "", "0101", ""}, "逗号"},
      {{0, "张三 <0101>", "", "0101", ""}, "尖括号"},
      {{0, "0101", "", "0101", ""}, "不能是传真号码或邮件地址"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(book.Add(c.contact, error), 0) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // A refusal must leave nothing behind, not even a part of the contact.
  EXPECT_TRUE(book.List().empty());
}

TEST_F(ContactBookTest, UsedRecipientsAreTheLogsRecipientsOnceMostRecentFirst) {
  std::unique_ptr<sending::SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  sending::SubmissionRecord record;
  record.file = {"output.tif", 1, 10, std::string(64, 'a')};
  std::string error;
  ASSERT_FALSE(log->AddPending(record, {"0101", "bob@example.test"}, error).empty()) << error;
  ASSERT_FALSE(log->AddPending(record, {"0202", "0101"}, error).empty()) << error;
  // Newest first also holds within one submission: the recipients were logged as 0101, bob, 0202,
  // 0101. Read backwards that gives 0101, 0202, bob, and the older 0101 is left out as a repeat.
  EXPECT_EQ(ContactBook(*log).UsedRecipients(10),
            (std::vector<std::string>{"0101", "0202", "bob@example.test"}));
  EXPECT_EQ(ContactBook(*log).UsedRecipients(1).size(), 1u);
}

// A log written before the address book existed: its rows stay readable and it gains the
// table, once.
TEST_F(ContactBookTest, ALogOfThePreviousVersionKeepsItsRowsAndGainsTheTable) {
  ASSERT_TRUE(sendlog_test::WriteVersion1Log(logPath_, {"accepted"}, 1));
  std::unique_ptr<sending::SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->Notice().empty()) << log->Notice();  // upgraded, not moved aside
  const std::vector<sending::SendLogRow> rows = log->List();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].recipient, "0100");
  EXPECT_EQ(rows[0].subject, "旧主题");
  EXPECT_EQ(rows[0].result, sending::SendResult::Accepted);
  std::string error;
  ContactBook book(*log);
  ASSERT_NE(book.Add({0, "张三", "", "0101", ""}, error), 0) << error;
  // The row from the old log counts as a used recipient, though it was written before the table
  // existed.
  EXPECT_EQ(book.UsedRecipients(5), std::vector<std::string>{"0100"});
  // The log is closed before its version is read from the file directly, and again before each
  // later opening.
  log.reset();

  // The version is the one a new log has, and opening again changes nothing.
  const std::string upgraded = Sql(logPath_, "PRAGMA user_version").value_or("");
  EXPECT_NE(upgraded, "1");
  // A second opening must find the upgrade done: still one contact and one row, neither lost nor
  // doubled.
  log = OpenLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(ContactBook(*log).List().size(), 1u);
  EXPECT_EQ(log->List().size(), 1u);
  log.reset();
  const std::string fresh = dataHome_ + "/fresh.db";
  // The log opened here is a temporary, closed again at the end of the statement, so the new file
  // is complete when its version is read.
  ASSERT_TRUE(sending::SendLog::Open(fresh, error)) << error;
  // Compared with the optional itself, so a version that could not be read does not pass as equal
  // to an empty text.
  EXPECT_EQ(Sql(fresh, "PRAGMA user_version"), upgraded);
}

TEST_F(ContactBookTest, ReadingTheBookMakesNoFileAndPassesOnADamagedLogsNotice) {
  std::string error;
  // No log yet is no error: the book is just empty, and looking must not create the file.
  sending::RecipientBook book = sending::ReadRecipientBook(logPath_, error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(book.contacts.empty());
  EXPECT_FALSE(std::filesystem::exists(logPath_));
  // A damaged log is moved aside by the reading: the user must still hear of it.
  std::filesystem::create_directories(dataHome_ + "/varnel");
  // 4096 times "x" has no SQLite header, so the file cannot be opened as a database.
  sendlog_test::WriteBytes(logPath_, std::string(4096, 'x'));
  book = sending::ReadRecipientBook(logPath_, error);
  // The damage is told in `notice`, apart from `error`, so a caller has to look at both.
  EXPECT_NE(book.notice.find("已损坏"), std::string::npos) << book.notice << error;
}

// --- names in a recipients line --------------------------------------------------------------

const std::vector<Contact> kContacts = {
    {1, "张三", "华北贸易", "01012345678", ""},
    {2, "张三丰", "武当", "0207654321", ""},
    {3, "Bob Lee", "", "0301111", ""},
    {4, "李四", "甲公司", "0401", ""},
    {5, "李四", "乙公司", "0402", ""},
    {6, "王五", "", "0501", ""},
    {7, "王五", "", "0501", ""},  // the same person twice, e.g. imported from two files
};

// A case expects either a refusal, with `error` set, or the three results `line`, `shown` and
// `replaced`.
struct ResolveCase {
  const char* name;
  const char* typed;
  const char* line;   // what is sent ("" when refused)
  const char* shown;  // what the box shows
  bool replaced;
  const char* error;  // a part of the refusal, or ""
};

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, NamesBecomeNumbersOrAreRefusedByName) {
  const ResolveCase& c = GetParam();
  const sending::ResolvedRecipients resolved = ResolveRecipientNames(c.typed, kContacts);
  // For a refusal only the reason is compared; the case's other fields are not looked at.
  if (*c.error) {
    EXPECT_NE(resolved.error.find(c.error), std::string::npos) << resolved.error;
    return;
  }
  EXPECT_EQ(resolved.error, "");
  EXPECT_EQ(resolved.line, c.line);
  EXPECT_EQ(resolved.shown, c.shown);
  // True when the box's text had to change. An entry typed as "张三 <01012345678>" is sent as its
  // number but stays as typed, so it gives false.
  EXPECT_EQ(resolved.namesReplaced, c.replaced);
}

// With names present the line is rebuilt with plain commas: "0101, 张三，张三丰 0909" is sent as four
// numbers, and 张三 must not match inside 张三丰. Without names the text stays untouched, blanks
// included. Two contacts of one name are refused only if their numbers differ: 李四 has 0401 and
// 0402, while both 王五 have 0501 and give one entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTest,
    ::testing::Values(
        ResolveCase{"NumbersOnlyStayAsTyped", "0101 0202,bob@x.test", "0101 0202,bob@x.test",
                    "0101 0202,bob@x.test", false, ""},
        ResolveCase{"ANameAlone", "张三", "01012345678", "张三 <01012345678>", true, ""},
        ResolveCase{"NamesAmongNumbers", "0101, 张三，张三丰 0909",
                    "0101,01012345678,0207654321,0909",
                    "0101, 张三 <01012345678>, 张三丰 <0207654321> 0909", true, ""},
        ResolveCase{"ANameWithBlanksInAnyCase", "bob lee", "0301111", "Bob Lee <0301111>", true,
                    ""},
        ResolveCase{"AShownEntryIsSentToItsNumber", "张三 <01012345678>, 0101", "01012345678,0101",
                    "张三 <01012345678>, 0101", false, ""},
        ResolveCase{"TheSamePersonTwiceIsNoAmbiguity", "王五", "0501", "王五 <0501>", true, ""},
        ResolveCase{"UnknownName", "0101,赵六", "", "", false, "接收人无效：赵六"},
        ResolveCase{"TwoContactsOfOneName", "李四", "", "", false,
                    "李四（甲公司）、李四（乙公司）"},
        ResolveCase{"OnlyTheBeginningOfNames", "张", "", "", false, "请写联系人的全名：张三"},
        ResolveCase{"EveryBadNameIsNamed", "赵六 孙七", "", "", false, "接收人无效：孙七"}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

TEST(RecipientChoicesTest, ContactsFirstThenUsedNumbersThatAreNoContacts) {
  const std::vector<Contact> contacts = {{1, "张三", "", "0101", ""}, {2, "李四", "", "0202", ""}};
  // 0101 is left out of the used numbers because 张三 has it, and the second 0303 as a repeat; the
  // rest keep their order after the contacts.
  EXPECT_EQ(sending::RecipientChoices(contacts, {"0303", "0101", "bob@x.test", "0303"}),
            (std::vector<std::string>{"张三 <0101>", "李四 <0202>", "0303", "bob@x.test"}));
}

}  // namespace
