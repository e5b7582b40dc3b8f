// UTF-16LE (as job notifications carry paths) to UTF-8 and back, strictly.
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace {

// Little-endian bytes of UTF-16 code units.
std::string Units(std::initializer_list<char16_t> units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(Utf16, WholeTextConvertsBothWays) {
  struct Case {
    std::string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {Units({u'/', u't', u'm', u'p', u'/', u'a', u' ', u'b'}), "/tmp/a b"},
      {Units({u'/', 0x4E2D, 0x6587, u' ', u'1', u'.', u'p', u's'}), "/中文 1.ps"},
      {Units({0xD83D, 0xDCE0}), "\xF0\x9F\x93\xA0"},  // a letter outside the BMP: a pair
      {Units({0xFEFF, u'a'}),
       "\xEF\xBB\xBF"
       "a"},  // a BOM is a letter like any other
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string utf8, utf16;
    ASSERT_TRUE(platform::Utf16LeToUtf8(c.utf16, utf8));
    EXPECT_EQ(utf8, c.utf8);
    ASSERT_TRUE(platform::Utf8ToUtf16Le(c.utf8, utf16));
    EXPECT_EQ(utf16, c.utf16);
  }
}

TEST(Utf16, BrokenTextIsRefusedNotPatched) {
  const std::string cases[] = {
      Units({u'a', 0xD83D}),        // a high surrogate at the end
      Units({u'a', 0xD83D, u'b'}),  // a high surrogate without its partner
      Units({u'a', 0xDCE0, u'b'}),  // a lone low surrogate
      Units({u'a'}) + "b",          // an odd number of bytes
  };
  for (const std::string& bytes : cases) {
    std::string utf8 = "left over";
    EXPECT_FALSE(platform::Utf16LeToUtf8(bytes, utf8));
    EXPECT_EQ(utf8, "");
  }
  std::string utf16;
  EXPECT_FALSE(
      platform::Utf8ToUtf16Le("a\xFF"
                              "b",
                              utf16));
}

}  // namespace
