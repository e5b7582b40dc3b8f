// Not a test of its own: SendLogTest::Child starts this program again with this (disabled)
// test selected, to have a second process write the send log or submit a fax.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sending/send_log.h"
#include "sending/submit_fax.h"

namespace {

std::string Value(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

sending::SubmissionRecord ChildRecord() {
  sending::SubmissionRecord record;
  record.source = sending::SendSource::CommandLine;
  record.server = "127.0.0.1:1";
  record.mailbox = "intake@varnel.example";
  record.file = {"child.tif", 1, 10, std::string(64, 'a')};
  return record;
}

// Rows written one transaction at a time, each updated after: the most lock traffic.
void WriteRows() {
  std::string error;
  std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(Value("VARNEL_CHILD_LOG"), error);
  ASSERT_TRUE(log) << error;
  const std::string tag = Value("VARNEL_CHILD_TAG");
  const int count = std::atoi(Value("VARNEL_CHILD_COUNT").c_str());
  for (int i = 0; i < count; ++i) {
    const std::vector<int64_t> ids =
        log->AddPending(ChildRecord(), {tag + "-" + std::to_string(i)}, error);
    ASSERT_EQ(ids.size(), 1u) << error;
    ASSERT_TRUE(log->SetResult(ids[0], sending::SendResult::Accepted, "", error)) << error;
  }
}

// Rows left pending by a process that then ends without a word.
void LeavePending() {
  std::string error;
  std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(Value("VARNEL_CHILD_LOG"), error);
  ASSERT_TRUE(log) << error;
  ASSERT_EQ(log->AddPending(ChildRecord(), {"0101", "0102"}, error).size(), 2u) << error;
  std::_Exit(0);
}

// A command-line style submission (no dialog, no boxes).
void Submit() {
  sending::SubmitContext context;
  context.source = sending::SendSource::CommandLine;
  context.showDialog = false;
  context.showMessages = false;
  context.subject = Value("VARNEL_CHILD_SUBJECT");
  context.onOutcome = [](const sending::RecipientOutcome& outcome) {
    std::printf("%s %s\n", outcome.recipient.c_str(), sending::ResultName(outcome.result));
    std::fflush(stdout);
  };
  const sending::SubmitSummary summary = sending::SubmitFax(
      account::Account{Value("VARNEL_CHILD_SERVER"), Value("VARNEL_CHILD_MAILBOX"),
                       Value("VARNEL_CHILD_USER"), Value("VARNEL_CHILD_PASSWORD"), ""},
      Value("VARNEL_CHILD_LINE"), Value("VARNEL_CHILD_FILE"), context);
  EXPECT_EQ(summary.result, sending::SubmitResult::Sent) << summary.message << summary.detail;
  EXPECT_EQ(summary.logError, "");
}

}  // namespace

TEST(SendLogChild, DISABLED_Run) {
  const std::string mode = Value("VARNEL_SENDLOG_CHILD");
  if (mode == "rows") {
    WriteRows();
  } else if (mode == "pending") {
    LeavePending();
  } else if (mode == "submit") {
    Submit();
  } else {
    FAIL() << "unknown helper mode \"" << mode << "\"";
  }
}
