// A job's option text read as libcups reads it: the same options and values for every text,
// from the ones cupsd writes to odd and hostile ones.
#include "printer/job_option_text.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace {

using Options = std::map<std::string, std::pair<std::string, std::string>>;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// By name without case: the name as kept, and the value.
Options ByLibcups(const std::string& text) {
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(text.c_str(), 0, &parsed);
  Options options;
  for (int i = 0; i < count; ++i) {
    options[Lower(parsed[i].name)] = {parsed[i].name, parsed[i].value};
  }
  cupsFreeOptions(count, parsed);
  return options;
}

Options ByUs(const std::string& text) {
  Options options;
  for (const printer::JobOption& option : printer::ReadJobOptionText(text)) {
    EXPECT_EQ(options.count(Lower(option.name)), 0u) << "named twice: " << option.name;
    options[Lower(option.name)] = {option.name, option.value};
  }
  return options;
}

TEST(JobOptionTextTest, ReadsWhatCupsdWritesAndOddTextsAsLibcupsDoes) {
  const char* const texts[] = {
      // as cupsd hands them over
      "document-name-supplied=letter.ps fax-to=01012340011 finishings=3 "
      "job-originating-host-name=localhost job-uuid=urn:uuid:2a3b number-up=1",
      "fax-to=0101234567,bob@example.test fax-subject=季度\\ 报告 fax-message='请 查收' fax-cover",
      "fax-subject=a\\\nBcc:\\ eve@example.test",
      // bare names and "no"
      "  a=1   b",
      "nob NoC d",
      "no",
      "no=1",
      "noa=1",
      "a=1 no",
      "nofax-cover",
      "no-x",
      // quotes, escapes, collections, commas
      "a='x y' b=\"q\\\"r\" c=x\\ y",
      "a={x=1 y={z}} b=2",
      "a=1,2,3 b=\"1,2\",3",
      "a='x\\\\y'",
      "a=x\\\\\\\\y",
      "a=x\\,y",
      "a=\"x\\",
      "a=\\",
      "a=''",
      "a=\"\" b",
      "a=x'y z'w",
      "a=\"x\"y",
      "a=\"x\"{y z}",
      "a=''x",
      "a={}",
      "a={",
      "a=}",
      "a={x\\}y} b",
      "a={x \"y}\" z} q",
      "a={y z},w",
      "a=x,\"y z\"",
      "a=x,{y z}",
      "a=,,",
      "a=\"unterminated b=2",
      // names and separators
      "a = 1",
      "=x b=2",
      "a=",
      "a==b",
      "a=b=c",
      "'a b'=1",
      "a.b/c=1",
      "a{b=1",
      "a}=1",
      "a=1\tb=2\nc=3\rd=4\ve=5\ff=6",
      "",
      "   ",
      // the same name again, in other cases
      "A=1 a=2",
      "fax-to=1 FAX-TO=2 Fax-To=3",
      // a whole text in braces
      "{a=1 b=2}",
      "{a=1",
      "{a=1} ",
      " {a=1}",
      "{ a=1 }",
      "a=1}",
      "{a=1}}",
      "a=1 {b=2}",
      // bytes that are not UTF-8 pass through untouched
      "a=\xff\xfe b=\xe4\xbc",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_EQ(ByUs(text), ByLibcups(text));
  }
}

TEST(JobOptionTextTest, AgreesWithLibcupsOnTextsMadeOfItsSpecialLetters) {
  // Every letter that means something to the reader, mixed at random (the same texts each run).
  const std::string letters = "ano=  =='\"\\{},\t\nxN";
  std::mt19937 random(20261218);
  std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += letters[pick(random)];
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(ByUs(text), ByLibcups(text));
  }
}

TEST(JobOptionTextTest, KeepsTheOrderFirstNamed) {
  const std::vector<printer::JobOption> options =
      printer::ReadJobOptionText("zeta=1 alpha=2 Zeta=3 nomid");
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0].name, "zeta");
  EXPECT_EQ(options[0].value, "3");
  EXPECT_EQ(options[1].name, "alpha");
  EXPECT_EQ(options[2].name, "mid");
  EXPECT_EQ(options[2].value, "false");
}

}  // namespace
