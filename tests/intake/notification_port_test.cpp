// The notification port from the registry stand-in: what each stored text gives, what is
// written back, and the message when the key can be neither opened nor created.
#include "intake/notification_port.h"

#include <gtest/gtest.h>

#include "intake/intake_fixture.h"
#include "support/message_recorder.h"

namespace {

using intake_test::ReadBytes;

constexpr const char* kKeyLine = "[SOFTWARE\\Brimcor\\Kevport]\n";

class NotificationPortTest : public IntakeTest {
 protected:
  MessageRecorder messages_;
};

struct PortCase {
  const char* stored;  // the file's text after the key line; nullptr: no file at all
  int sPort;           // what GetSPort returns
  int port;            // what the listener uses
  const char* after;   // the file's text after the key line afterwards
};

void PrintTo(const PortCase& c, std::ostream* out) {
  if (!c.stored) *out << "(no key)";
  for (const char* p = c.stored; p && *p; ++p) *out << (*p == '\n' ? "\\n" : std::string(1, *p));
}

class PortValueTest : public NotificationPortTest,
                      public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortValueTest, StoredTextGivesThePort) {
  const PortCase& c = GetParam();
  std::filesystem::remove(registry_);
  if (c.stored) intake_test::WriteBytes(registry_, std::string(kKeyLine) + c.stored);
  EXPECT_EQ(intake::GetSPort(), c.sPort);
  EXPECT_EQ(intake::NotificationPort(), c.port);
  EXPECT_EQ(ReadBytes(registry_), std::string(kKeyLine) + c.after);
  EXPECT_TRUE(messages_.Texts().empty());
  EXPECT_FALSE(intake_test::Exists(userRegistry_));
}

INSTANTIATE_TEST_SUITE_P(
    Values, PortValueTest,
    ::testing::Values(PortCase{nullptr, 4567, 4567, "port=4567\n"},  // no key: created
                      PortCase{"", 4567, 4567, "port=4567\n"},       // no value: written
                      PortCase{"port=\n", 0, 4567, "port=\n"},       // empty text
                      PortCase{"port=0\n", 0, 4567, "port=0\n"},
                      PortCase{"port=abc\n", 0, 4567, "port=abc\n"},          // no leading digits
                      PortCase{"port=70000\n", 70000, 4464, "port=70000\n"},  // low 16 bits
                      PortCase{"port=5000\n", 5000, 5000, "port=5000\n"},
                      PortCase{"port=  +6001xyz\n", 6001, 6001, "port=  +6001xyz\n"},
                      PortCase{"port=-1\n", -1, 65535, "port=-1\n"},
                      PortCase{"PORT=6002\n", 6002, 6002, "PORT=6002\n"},
                      // 19 letters fit the 20-byte buffer; the number stops at the int limit.
                      PortCase{"port=9999999999999999999\n", 2147483647, 65535,
                               "port=9999999999999999999\n"},
                      // 20 letters do not fit: read as missing, written over.
                      PortCase{"port=12345678901234567890\n", 4567, 4567, "port=4567\n"}));

TEST_F(NotificationPortTest, WithoutRightsToTheKeyEveryLookupSaysSoAndTheDefaultIsUsed) {
  // A file where the folders would have to be: neither registry file can be created.
  const std::string blocker = dir_.filePath("blocker").toStdString();
  intake_test::WriteBytes(blocker, "");
  WriteSettings("[registry]\nfile=" + blocker + "/a/registry.ini\nuser_file=" + blocker +
                "/b/registry.ini\n");
  EXPECT_EQ(intake::GetSPort(), 0);
  EXPECT_EQ(intake::NotificationPort(), 4567);
  const std::vector<platform::MessageRequest> boxes = messages_.Messages();
  ASSERT_EQ(boxes.size(), 2u);  // once per lookup
  for (const platform::MessageRequest& box : boxes) {
    EXPECT_EQ(box.text, "Can not open registry kevport|ALL_ACCESS|READ");
    EXPECT_EQ(box.caption, "Brimcor GetSPort Error");
    EXPECT_FALSE(box.owned);
  }
}

TEST_F(NotificationPortTest, WhereTheMachineFileCannotBeWrittenTheUserFileHoldsThePort) {
  const std::string blocker = dir_.filePath("blocker").toStdString();
  intake_test::WriteBytes(blocker, "");
  WriteSettings("[registry]\nfile=" + blocker + "/registry.ini\nuser_file=" + userRegistry_ + "\n");
  EXPECT_EQ(intake::GetSPort(), 4567);
  EXPECT_EQ(ReadBytes(userRegistry_), std::string(kKeyLine) + "port=4567\n");
  intake_test::WriteBytes(userRegistry_, std::string(kKeyLine) + "port=6100\n");
  EXPECT_EQ(intake::NotificationPort(), 6100);
  EXPECT_TRUE(messages_.Texts().empty());
}

}  // namespace
