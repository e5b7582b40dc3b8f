// A print job's send is recorded in the send log as coming from a print job, with the fax the
// conversion made.
#include <cstdlib>
#include <optional>

#include "intake/listener_fixture.h"
#include "sending/send_log.h"

namespace {

class JobSendLogTest : public ListenerTest {
 protected:
  void SetUp() override {
    ListenerTest::SetUp();
    if (const char* previous = std::getenv("XDG_DATA_HOME")) previousDataHome_ = previous;
    setenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8().constData(), 1);
  }
  void TearDown() override {
    ListenerTest::TearDown();
    if (previousDataHome_) {
      setenv("XDG_DATA_HOME", previousDataHome_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  std::optional<std::string> previousDataHome_;
};

TEST_F(JobSendLogTest, APrintJobsRowsNameThePrintJobAndItsFax) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address(), "0109");
  reply_ = {"01012345678 bob@example.org", "打印的文件", ""};
  answer_ = 1;
  StartListener();
  const std::string job = Job("job9.ps", intake_test::PostScript(2));
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));
  ASSERT_EQ(server.Messages().size(), 2u);

  std::string error;
  std::unique_ptr<sending::SendLog> log =
      sending::SendLog::Open(sending::DefaultSendLogPath(), error);
  ASSERT_TRUE(log) << error;
  const std::vector<sending::SendLogRow> rows = log->List();
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(Offers().size(), 1u);
  const std::string fax = Offers()[0].faxBytes;
  for (const sending::SendLogRow& row : rows) {
    SCOPED_TRACE(row.recipient);
    EXPECT_EQ(row.source, sending::SendSource::PrintJob);
    EXPECT_EQ(row.result, sending::SendResult::Accepted);
    EXPECT_EQ(row.fileName, "job9.ps.tiff");
    EXPECT_EQ(row.pages, 2);
    EXPECT_EQ(row.size, static_cast<int64_t>(fax.size()));
    EXPECT_EQ(row.typedSubject, "打印的文件");
    // A fax number's message carries the number as its subject.
    EXPECT_EQ(row.subject, row.recipient == "01012345678" ? "01012345678" : "打印的文件");
    EXPECT_EQ(row.mailbox, kIntake);
    EXPECT_EQ(intake_test::ReadBytes(row.keptCopy), fax);
  }
  EXPECT_EQ(rows[1].recipient, "01012345678");
  EXPECT_EQ(rows[0].recipient, "bob@example.org");
}

}  // namespace
