// The progress window of a submission: what it says, that reports are posted rather than run
// in the caller, and how it closes.
#include "sending/send_progress_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "send_fax_dialog_fixture.h"

namespace {

using sending::ShownSendProgress;

class SendProgressTest : public ::testing::Test {
 protected:
  void TearDown() override {
    handler_(0, 0, "");  // ends the submission for the next test
    QApplication::processEvents();
    sending::CloseSendProgress();
  }
  // Posts a report and lets the UI thread take it.
  void Report(int index, int count, const std::string& recipient) {
    handler_(index, count, recipient);
    QApplication::processEvents();
  }

  sending::SendProgressHandler handler_ = sending::MakeSendProgressHandler();
};

TEST_F(SendProgressTest, ShowsWhichRecipientOfHowManyWithoutOwnerOrModality) {
  struct Case {
    int index;
    int count;
    std::string recipient;
    QString shown;
  };
  const Case cases[] = {
      {1, 1, "13800000000", "正在发送传真 1/1：13800000000"},
      {2, 3, "bob@example.org", "正在发送传真 2/3：bob@example.org"},
      {3, 3, "<b>dave</b>@example.org", "正在发送传真 3/3：<b>dave</b>@example.org"},
  };
  for (const Case& c : cases) {
    Report(c.index, c.count, c.recipient);
    sending::SendProgressDialog* window = ShownSendProgress();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Text(), c.shown);
    // Typed text is shown as typed, never read as markup.
    EXPECT_EQ(window->findChild<QLabel*>("progressText")->textFormat(), Qt::PlainText);
  }
  sending::SendProgressDialog* window = ShownSendProgress();
  EXPECT_EQ(window->parentWidget(), nullptr);
  EXPECT_EQ(window->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SendProgressTest, ReportsArePostedAndIndexZeroClosesTheWindow) {
  handler_(1, 2, "13800000000");
  EXPECT_EQ(ShownSendProgress(), nullptr);  // the caller only posted it
  QApplication::processEvents();
  QPointer<sending::SendProgressDialog> window = ShownSendProgress();
  ASSERT_NE(window, nullptr);

  Report(0, 2, "");
  EXPECT_EQ(ShownSendProgress(), nullptr);
  EXPECT_TRUE(sendtest::SpinUntil([&] { return window.isNull(); }));  // deleted, not leaked
}

TEST_F(SendProgressTest, AWindowClosedByTheUserStaysClosedUntilTheNextSubmission) {
  Report(1, 3, "111");
  ASSERT_NE(ShownSendProgress(), nullptr);
  ShownSendProgress()->close();  // the close box
  QApplication::processEvents();
  Report(2, 3, "222");
  EXPECT_EQ(ShownSendProgress(), nullptr);

  Report(0, 3, "");
  Report(1, 1, "333");
  ASSERT_NE(ShownSendProgress(), nullptr);
  EXPECT_EQ(ShownSendProgress()->Text(), "正在发送传真 1/1：333");
}

// A retry to come is said in the window, in minutes from a minute on; the window can be closed
// while the retry waits, and stays closed for the rest of the submission.
TEST_F(SendProgressTest, SaysWhenARetryComesAndCanBeClosedMeanwhile) {
  const sending::SendRetryHandler retry = sending::MakeSendRetryHandler();
  Report(1, 1, "0101");
  struct Case {
    int seconds;
    int retry;
    QString shown;
  };
  for (const Case& c : {Case{120, 1, "0101：发送失败，将在 2 分钟后重试（第 1/3 次）"},
                        Case{90, 2, "0101：发送失败，将在 90 秒后重试（第 2/3 次）"}}) {
    retry({"0101", c.retry, 3, c.seconds, "421 4.3.2 Try again later", 7});
    QApplication::processEvents();
    ASSERT_NE(ShownSendProgress(), nullptr);
    EXPECT_EQ(ShownSendProgress()->Text(), c.shown);
  }
  EXPECT_EQ(ShownSendProgress()->findChild<QLabel*>("progressText")->toolTip(),
            "421 4.3.2 Try again later");
  ShownSendProgress()->close();
  QApplication::processEvents();
  retry({"0101", 3, 3, 240, "421", 8});
  Report(1, 1, "0101");  // the next try
  EXPECT_EQ(ShownSendProgress(), nullptr);
}

}  // namespace
