// The send dialog and progress of SendFaxUi, called from a submitting thread the way
// SubmitFax calls them, while the UI thread stays free for the rest of the program.
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <future>
#include <thread>
#include <vector>

#include "platform/unowned_dialog_ui.h"
#include "send_fax_dialog_fixture.h"
#include "sending/send_fax_dialog.h"
#include "sending/send_progress_dialog.h"

namespace {

using sending::SendDialogTexts;
using sending::SendFaxDialog;

class SendFaxUiTest : public sendtest::SendUiTest {
 protected:
  void SetUp() override { SendUiTest::SetUp(); }
  void TearDown() override {
    platform::CloseUnownedDialogs();  // never leave a thread waiting for a dialog
    sending::EndSendFaxUi();
  }
};

// What the user did in the dialog while the caller waited, seen from the UI thread.
struct UiObservation {
  bool dialogSeen = false;
  bool noModalWindow = false;
  QString offered;
  int otherClicks = 0;
};

// Calls the installed dialog handler on a thread of its own; on the UI thread, a timer finds
// the dialog, checks that nothing is modal and that another top-level window still takes a
// click, then lets `act` answer the dialog.
int RunFromThread(SendDialogTexts& texts, const std::string& attachment, UiObservation& seen,
                  const std::function<void(SendFaxDialog*)>& act) {
  sending::SendDialogHandler handler = sending::SendFaxUi().dialog;
  EXPECT_TRUE(handler);
  if (!handler) return -1;

  QPushButton other(QStringLiteral("main window"));
  other.setGeometry(20, 20, 200, 60);
  QObject::connect(&other, &QPushButton::clicked, [&seen] { ++seen.otherClicks; });
  other.show();

  QTimer finder;
  finder.setInterval(10);
  QObject::connect(&finder, &QTimer::timeout, [&] {
    SendFaxDialog* dialog = sendtest::VisibleTopLevel<SendFaxDialog>();
    if (!dialog) return;
    finder.stop();
    seen.dialogSeen = true;
    seen.offered = dialog->RecipientsEdit()->text();
    seen.noModalWindow =
        QApplication::activeModalWidget() == nullptr && QGuiApplication::modalWindow() == nullptr;
    sendtest::ClickThroughWindowSystem(&other);
    act(dialog);
  });
  finder.start();

  std::future<int> answer =
      std::async(std::launch::async, [&] { return handler(texts, attachment); });
  const bool ended = sendtest::SpinUntil(
      [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  if (!ended) {
    ADD_FAILURE() << "the send dialog did not end";
    platform::CloseUnownedDialogs();
  }
  return answer.get();
}

TEST_F(SendFaxUiTest, DialogFromAThreadReturnsTheUsersTextsAndLeavesTheWindowUsable) {
  SendDialogTexts texts;
  texts.recipients = "13800000000";
  UiObservation seen;
  const int result = RunFromThread(texts, attachment_, seen, [](SendFaxDialog* dialog) {
    dialog->RecipientsEdit()->setText("13800000000,carol@example.org");
    dialog->SubjectEdit()->setText("报价单");
    dialog->BodyEdit()->setText("见附件");
    dialog->SendButton()->click();
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(seen.dialogSeen);
  EXPECT_EQ(seen.offered, "13800000000");
  EXPECT_TRUE(seen.noModalWindow);
  EXPECT_EQ(seen.otherClicks, 1);
  EXPECT_EQ(texts.recipients, "13800000000,carol@example.org");
  EXPECT_EQ(texts.subject, "报价单");
  EXPECT_EQ(texts.body, "见附件");
}

TEST_F(SendFaxUiTest, CancelFromAThreadReturnsZeroAndLeavesTheTextsAlone) {
  SendDialogTexts texts;
  texts.recipients = "13800000000";
  UiObservation seen;
  const int result = RunFromThread(texts, attachment_, seen, [](SendFaxDialog* dialog) {
    dialog->RecipientsEdit()->setText("555");
    dialog->SubjectEdit()->setText("typed, then cancelled");
    dialog->CancelButton()->click();
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(seen.noModalWindow);
  EXPECT_EQ(seen.otherClicks, 1);
  EXPECT_EQ(texts.recipients, "13800000000");
  EXPECT_EQ(texts.subject, "");
}

TEST_F(SendFaxUiTest, ProgramEndReleasesAThreadWaitingForTheDialog) {
  SendDialogTexts texts;
  UiObservation seen;
  const int result = RunFromThread(texts, attachment_, seen,
                                   [](SendFaxDialog*) { platform::CloseUnownedDialogs(); });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(seen.dialogSeen);
}

// The program may end while the folder browser of a send dialog is open: the waiting thread is
// released and the dialogs go away cleanly.
TEST_F(SendFaxUiTest, ProgramEndWhileTheFolderBrowserIsOpen) {
  SendDialogTexts texts;
  UiObservation seen;
  bool browserSeen = false;
  const int result = RunFromThread(texts, attachment_, seen, [&](SendFaxDialog* dialog) {
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(sendtest::SpinUntil([] { return sendtest::VisibleTopLevel<QFileDialog>(); }));
      browserSeen = true;
      platform::CloseUnownedDialogs();
    });
    dialog->SaveFaxButton()->click();  // runs the browser's own loop until it goes away
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(browserSeen);
  EXPECT_TRUE(sendtest::SpinUntil([] {
    return !sendtest::VisibleTopLevel<QFileDialog>() && !sendtest::VisibleTopLevel<SendFaxDialog>();
  }));
  EXPECT_TRUE(messages_.Texts().empty());
}

// The click probe itself: a modal dialog does swallow it, so the checks above mean something.
TEST_F(SendFaxUiTest, ClickProbeIsSwallowedWhileAModalDialogIsOpen) {
  int clicks = 0;
  QPushButton other(QStringLiteral("main window"));
  other.setGeometry(20, 20, 200, 60);
  QObject::connect(&other, &QPushButton::clicked, [&clicks] { ++clicks; });
  other.show();
  QDialog modal;
  QTimer::singleShot(0, [&] {
    sendtest::ClickThroughWindowSystem(&other);
    modal.reject();
  });
  modal.exec();
  EXPECT_EQ(clicks, 0);
  sendtest::ClickThroughWindowSystem(&other);
  EXPECT_EQ(clicks, 1);
}

// At the program's end a submission still running must not wait for a window nobody answers.
TEST_F(SendFaxUiTest, AfterTheEndTheDialogAnswersAtOnceAndNoProgressShows) {
  const sending::SubmitInterface ui = sending::SendFaxUi();
  sending::EndSendFaxUi();
  SendDialogTexts texts{"0101", "", ""};
  int answer = -1;
  std::thread([&] {
    answer = ui.dialog(texts, attachment_);
    ui.progress(1, 2, "0101");
  }).join();  // returns without the UI thread's help
  QApplication::processEvents();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(sendtest::VisibleTopLevel<SendFaxDialog>(), nullptr);
  EXPECT_EQ(sending::ShownSendProgress(), nullptr);
}

TEST_F(SendFaxUiTest, ProgressFromAThreadShowsTheRecipientAndClosesAtTheEnd) {
  sending::SendProgressHandler progress = sending::SendFaxUi().progress;
  ASSERT_TRUE(progress);
  std::thread([&] {
    progress(1, 3, "13800000000");
    progress(2, 3, "carol@example.org");
  }).join();  // returns without the UI thread's help: the reports are only posted
  EXPECT_EQ(sending::ShownSendProgress(), nullptr);
  ASSERT_TRUE(sendtest::SpinUntil([] { return sending::ShownSendProgress() != nullptr; }));
  QApplication::processEvents();
  sending::SendProgressDialog* window = sending::ShownSendProgress();
  EXPECT_EQ(window->Text(), "正在发送传真 2/3：carol@example.org");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(sendtest::VisibleTopLevel<SendFaxDialog>(), nullptr);

  std::thread([&] { progress(0, 3, ""); }).join();
  EXPECT_TRUE(sendtest::SpinUntil([] { return sending::ShownSendProgress() == nullptr; }));
}

}  // namespace
