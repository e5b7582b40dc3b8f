// Text from outside checked and mended as UTF-8.
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

TEST(Utf8, TellsWellFormedTextFromBrokenAndMendsTheBroken) {
  struct Case {
    std::string text;
    bool valid;
    std::string mended;  // for the broken ones
  };
  const std::string r = kReplacement;
  const Case cases[] = {
      {"", true, ""},
      {"plain ascii, with = and \"quotes\"", true, ""},
      {"传真 0101234567", true, ""},
      {"\xF0\x9F\x93\xA0", true, ""},  // outside the BMP
      {"\xF4\x8F\xBF\xBF", true, ""},  // U+10FFFF, the last letter
      {"a\xFF"
       "b",
       false, "a" + r + "b"},  // a byte that never starts a letter
      {"a\x80"
       "b",
       false, "a" + r + "b"},  // a stray continuation byte
      {"\xE4\xBC", false, r},  // a letter cut off at the end
      {"\xE4\xBC"
       "x",
       false, r + "x"},                        // ... or in the middle
      {"\xC0\xAF", false, r},                  // an overlong "/"
      {"\xF8\x88\x80\x80\x80", false, r + r},  // five bytes: no letter is that long
      {"\xED\xA0\x80", false, r},              // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", false, r},          // past U+10FFFF
      {"ok\xE4\xBC\xA0\xFFok", false, "ok\xE4\xBC\xA0" + r + "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(platform::IsUtf8(c.text), c.valid);
    EXPECT_EQ(platform::ValidUtf8(c.text), c.valid ? c.text : c.mended);
  }
}

TEST(Utf8, ALetterIsMeasuredByItsLeadByteAndWhatFollows) {
  struct Case {
    std::string rest;
    size_t bytes;
  };
  const Case cases[] = {
      {"", 0},         {"a", 1}, {"\xE4\xBC\xA0x", 3}, {"\xF0\x9F\x93\xA0", 4},
      {"\xE4\xBC", 2},  // as much of it as there is
      {"\xE4x", 1},     // a lead byte without its continuation
      {"\x80\x80", 1},  // a stray continuation byte alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rest));
    EXPECT_EQ(platform::Utf8LetterBytes(c.rest), c.bytes);
  }
}

}  // namespace
