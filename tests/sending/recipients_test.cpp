// Reading the recipients line: tokens, what each token is sent as, the name shown with it.
#include "sending/recipients.h"

#include <gtest/gtest.h>

#include "support/program_folder_test.h"

namespace {

using sending::Recipient;

TEST(RecipientsTest, FaxNumberIsOnlyAsciiDigits) {
  EXPECT_TRUE(sending::IsFaxNumber(""));
  EXPECT_TRUE(sending::IsFaxNumber("01012345678"));
  for (const char* text : {"010-1234", "+8610", "12a", " 12", "１２", "bob@example.org"}) {
    EXPECT_FALSE(sending::IsFaxNumber(text)) << text;
  }
}

TEST(RecipientsTest, SplitsAtBlanksAndCommasWithoutEmptyTokens) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"01012345678, 02087654321", {"01012345678", "02087654321"}},
      {"  ,, ,", {}},
      {"", {}},
      // Blanks separate numbers, unless a number starts with "+" or "(", or commas separate
      // the recipients: then short pieces of digits after blanks belong to one number.
      {"0101 0102 0103", {"0101", "0102", "0103"}},
      {"a@b.example,,,123  456\t789", {"a@b.example", "123 456 789"}},
      {"010 1234 5678, 020 8765 4321", {"010 1234 5678", "020 8765 4321"}},
      {"010 1234 5678 020 8765 4321,", {"010 1234 5678 020 8765 4321"}},
      {"01012345678 02087654321, 0303", {"01012345678", "02087654321", "0303"}},
      {"(010) 1234 5678 02087654321", {"(010) 1234 5678", "02087654321"}},
      {"010-1234-5678 (020) 8765-4321", {"010-1234-5678", "(020) 8765-4321"}},
      {"+86 (10) 1234 5678 +1 555 0100", {"+86 (10) 1234 5678", "+1 555 0100"}},
      {"0101 bob 0202 03,", {"0101", "bob", "0202 03"}},
      {",single,", {"single"}},
      {"张三@例子.中国 010", {"张三@例子.中国", "010"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sending::SplitRecipients(c.line), c.tokens) << c.line;
  }
}

// A recipients line read as a send reads it, with the account's gateway taking "+" numbers
// or not: what each token is sent as, or the message naming the token and why it was refused.
class ReadRecipientsTest : public ProgramFolderTest {};

TEST_F(ReadRecipientsTest, AcceptsWrittenNumbersAndNamesWhatItRefuses) {
  struct Case {
    const char* line;
    bool international;               // the gateway's international=1
    std::vector<std::string> sentTo;  // when accepted
    std::string refusal;              // else the whole message
  };
  const std::string setting =
      "（网关未开启以 + 开头的国际号码，需设置 程序文件夹中 settings.ini 的 [gateway1] "
      "international=1）";
  const std::string digitsOnly = "，传真号码只能由数字组成，可用空格、-、. 或括号分组）";
  const std::string separators = "（分隔符（空格、-、.）不能在开头、结尾或连用）";
  const std::string brackets = "（括号只能有一对，括住一组数字）";
  const std::vector<Case> cases = {
      // Separators and brackets accepted, sent as digits.
      {"01012345678", false, {"01012345678"}, ""},
      {"010-1234-5678", false, {"01012345678"}, ""},
      {"010.1234.5678", false, {"01012345678"}, ""},
      {"010 1234 5678,", false, {"01012345678"}, ""},
      {"010 1234 5678", false, {"010", "1234", "5678"}, ""},  // no comma: three numbers
      {"(010) 1234-5678", false, {"01012345678"}, ""},
      {"(010)12345678", false, {"01012345678"}, ""},
      {"010 1234 5678, 020-8765-4321", false, {"01012345678", "02087654321"}, ""},
      {"bob@example.org 张三@例子.中国", false, {"bob@example.org", "张三@例子.中国"}, ""},
      {"+86 (10) 1234 5678", true, {"+861012345678"}, ""},
      {"+86-10-1234", true, {"+86101234"}, ""},
      {" , ", false, {}, ""},
      // "+" while the gateway does not take it: said, with the setting.
      {"01012345678,+86-10-1234", false, {}, "接收人无效：+86-10-1234" + setting},
      {"+86 10 1234 5678", false, {}, "接收人无效：+86 10 1234 5678" + setting},
      // Anything else named with its reason.
      {"0101 bob",
       false,
       {},
       "接收人无效：bob（既不是传真号码也不是邮件地址：号码只能由数字组成，"
       "邮件地址要有“@”）"},
      {"12a4", false, {}, "接收人无效：12a4（含有“a”" + digitsOnly},
      {"010 1234 5678 020 8765 4321,",
       false,
       {},
       "接收人无效：010 1234 5678 020 8765 4321（号码超过 20 位数字：几个号码之间请用逗号分隔）"},
      {"010-1234号", false, {}, "接收人无效：010-1234号（含有“号”" + digitsOnly},
      {"12+34", false, {}, "接收人无效：12+34（“+”只能写在号码开头）"},
      {"++8610", true, {}, "接收人无效：++8610（“+”只能写在号码开头）"},
      {"+", true, {}, "接收人无效：+（“+”后面没有号码）"},
      {"010--1234", false, {}, "接收人无效：010--1234" + separators},
      {"-0101234", false, {}, "接收人无效：-0101234" + separators},
      {"0101234-", false, {}, "接收人无效：0101234-" + separators},
      {"(010 1234", false, {}, "接收人无效：(010 1234" + brackets},
      {"010(1234)", false, {}, "接收人无效：010(1234)" + brackets},
      {"(010)(1234)", false, {}, "接收人无效：(010)(1234)" + brackets},
      {"()", false, {}, "接收人无效：()" + brackets},
      {"@example.org", false, {}, "接收人无效：@example.org（邮件地址的“@”前后都要有文字）"},
      {"bob@", false, {}, "接收人无效：bob@（邮件地址的“@”前后都要有文字）"},
      {"a@b@example.org 010", false, {}, "接收人无效：a@b@example.org（邮件地址只能有一个“@”）"},
      {"<bob@example.org>",
       false,
       {},
       "接收人无效：<bob@example.org>（邮件地址不能含有空白、控制字符或 < > \" \\ ( ) , ; "
       "这些字符）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteSettings(std::string("[gateway1]\ndomain=@varnel.example\ninternational=") +
                  (c.international ? "1" : "0") + "\n");
    const sending::RecipientsReading reading =
        sending::ReadRecipients(c.line, "alice@varnel.example");
    EXPECT_EQ(reading.refusal, c.refusal);
    std::vector<std::string> sentTo;
    for (const Recipient& recipient : reading.recipients) sentTo.push_back(recipient.address);
    EXPECT_EQ(sentTo, c.sentTo);
  }
}

TEST(RecipientsTest, MailAddressesKeepTheirCharactersAndNoLineBreaks) {
  EXPECT_EQ(sending::ClassifyRecipient("bob@example.org", false).kind, Recipient::Kind::Mail);
  for (const char* token : {"bob@example.org\r\nRCPT", "\"bob\"@example.org"}) {
    const Recipient recipient = sending::ClassifyRecipient(token, true);
    EXPECT_EQ(recipient.kind, Recipient::Kind::Refused) << token;
    EXPECT_NE(recipient.reason, "") << token;
  }
}

TEST(RecipientsTest, NameIsThePartBeforeTheFirstAtCutTo99Bytes) {
  EXPECT_EQ(sending::AddressName("alice@varnel.example"), "alice");
  EXPECT_EQ(sending::AddressName("a@b@c"), "a");
  EXPECT_EQ(sending::AddressName("no-at"), "no-at");
  EXPECT_EQ(sending::AddressName("@x"), "");
  EXPECT_EQ(sending::AddressName(std::string(120, 'n') + "@x"), std::string(99, 'n'));
  // 33 letters of 3 bytes are exactly 99 bytes; one more would be cut before it, not inside.
  std::string letters;
  for (int i = 0; i < 34; ++i) letters += "传";
  EXPECT_EQ(sending::AddressName(letters + "@x"), letters.substr(0, 99));
  EXPECT_EQ(sending::AddressName("a" + letters + "@x"), "a" + letters.substr(0, 96));
}

}  // namespace
