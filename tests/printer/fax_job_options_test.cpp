// The fax options of a server's job as CUPS hands them to the backend (its option text, where
// a backslash keeps a blank or a line break inside a value): what is read, and what is refused.
#include "printer/fax_job_options.h"

#include <gtest/gtest.h>

namespace {

using printer::FaxJobOptions;
using printer::ReadFaxJobOptions;

// One accepted text covers every field at once. finishings is no fax option, yet the call
// succeeds, whereas an unknown name starting with fax- is refused in the next test.
TEST(FaxJobOptionsTest, ReadsTheRecipientsTextsCoverAndOrigin) {
  FaxJobOptions options;
  std::string error;
  // Both ways of keeping a blank inside a value appear here: a backslash in the subject, single
  // quotes in the message.
  ASSERT_TRUE(ReadFaxJobOptions(
      "fax-to=0101234567,bob@example.test fax-subject=季度\\ 报告 fax-message='请 查收' "
      "fax-cover job-originating-host-name=desk7 job-uuid=urn:uuid:1 finishings=3",
      options, error))
      << error;
  EXPECT_EQ(options.to, "0101234567,bob@example.test");
  EXPECT_EQ(options.subject, "季度 报告");
  EXPECT_EQ(options.message, "请 查收");
  EXPECT_TRUE(options.cover);
  EXPECT_EQ(options.host, "desk7");
  EXPECT_EQ(options.jobId, "urn:uuid:1");
  // The same object is passed again with cover still true, so the check below fails if nofax-cover
  // leaves the old value standing.
  ASSERT_TRUE(ReadFaxJobOptions("fax-to=1 nofax-cover", options, error)) << error;
  EXPECT_FALSE(options.cover);
}

TEST(FaxJobOptionsTest, RefusesMissingRecipientsAndHostileValues) {
  std::string many = "fax-to=";
  // Builds 1000 to 1050, one over the limit of 50. The trailing comma must not count, as the
  // expected reason says 51.
  for (int i = 0; i < 51; ++i) many += std::to_string(1000 + i) + ",";
  struct Case {
    std::string options;
    const char* reason;
  };
  const Case cases[] = {
      {"", "没有收件人"},
      {"fax-subject=x", "没有收件人"},
      {"fax-to=,,", "没有收件人"},
      {"fax-to=0101 fax-subject=a\\\nBcc:\\ eve@example.test", "fax-subject 含有换行或控制字符"},
      {"fax-to=0101\\\r", "fax-to 含有换行或控制字符"},
      {"fax-to=0101 fax-message=a\\\tb", "fax-message 含有换行或控制字符"},
      {"fax-to=0101 fax-subject=\xff\xfe", "fax-subject 不是有效的 UTF-8"},
      {many, "收件人太多（51 个，最多 50 个）"},
      {"fax-to=" + std::string(2001, '1'), "fax-to 太长"},
      {"fax-to=0101 fax-subject=" + std::string(201, 's'), "fax-subject 太长"},
      {"fax-to=0101 fax-cover=maybe", "fax-cover 只能是 true 或 false"},
      {"fax-to=0101 fax-bcc=eve@example.test", "未知的选项 fax-bcc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.substr(0, 60));
    FaxJobOptions options;
    std::string error;
    EXPECT_FALSE(ReadFaxJobOptions(c.options, options, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The refused value can itself hold a line break, as in the Bcc case, so the error must not
    // repeat it raw.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
