// Reading the recipients line: tokens, what each token is sent as, the name shown with it.
#include "sending/recipients.h"

#include <gtest/gtest.h>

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
      {"a@b.example,,,123  456\t789", {"a@b.example", "123", "456", "789"}},
      {",single,", {"single"}},
      {"张三@例子.中国 010", {"张三@例子.中国", "010"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sending::SplitRecipients(c.line), c.tokens) << c.line;
  }
}

TEST(RecipientsTest, ClassifiesNumbersAddressesAndRefusesTheRest) {
  using Kind = Recipient::Kind;
  struct Case {
    const char* token;
    bool international;
    Kind kind;
    const char* address;
  };
  const Case cases[] = {
      {"01012345678", false, Kind::FaxNumber, "01012345678"},
      {"010-1234-5678", false, Kind::FaxNumber, "01012345678"},
      {"010.1234.5678", false, Kind::FaxNumber, "01012345678"},
      {"010 1234", false, Kind::FaxNumber, "0101234"},
      {"+86-10-1234", true, Kind::FaxNumber, "+86101234"},
      {"+8610", false, Kind::Refused, ""},
      {"bob@example.org", false, Kind::Mail, "bob@example.org"},
      {"张三@例子.中国", false, Kind::Mail, "张三@例子.中国"},
      {"-0101234", false, Kind::Refused, ""},
      {"0101234-", false, Kind::Refused, ""},
      {"010--1234", false, Kind::Refused, ""},
      {"(010)1234", false, Kind::Refused, ""},
      {"+", true, Kind::Refused, ""},
      {"++8610", true, Kind::Refused, ""},
      {"12a4", false, Kind::Refused, ""},
      {"bob", false, Kind::Refused, ""},
      {"@example.org", false, Kind::Refused, ""},
      {"bob@", false, Kind::Refused, ""},
      {"a@b@example.org", false, Kind::Refused, ""},
      {"<bob@example.org>", false, Kind::Refused, ""},
      {"bob@example.org\r\nRCPT", false, Kind::Refused, ""},
      {"\"bob\"@example.org", false, Kind::Refused, ""},
      {"", true, Kind::Refused, ""},
  };
  for (const Case& c : cases) {
    Recipient recipient = sending::ClassifyRecipient(c.token, c.international);
    EXPECT_EQ(recipient.kind, c.kind) << c.token;
    if (c.kind != Kind::Refused) {
      EXPECT_EQ(recipient.address, c.address) << c.token;
    }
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
