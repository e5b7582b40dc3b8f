// A print job waiting when the editor starts for the first time (no account yet) is held while
// the login dialog is open, and offered once the login stored an account, with that account.
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <mutex>

#include "account/login_dialog.h"
#include "intake/account_gate.h"
#include "platform/user_data_folder.h"
#include "sending/submit_fax.h"
#include "shell/shell_fixture.h"

namespace {

class LoginHoldsJobsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    submitUi_.dialog = [this](sending::SendDialogTexts&, const std::string& attachment) {
      // Who the account file names at the moment the job is offered.
      std::lock_guard<std::mutex> guard(lock_);
      offers_.push_back({attachment, platform::GetProfileString(
                                         account::kUserSection, account::kUserKey, "",
                                         account::AccountFilePath(), account::kFieldBytes)});
      return 0;  // cancelled
    };
  }
  void TearDown() override {
    ShellTest::TearDown();
    intake::OpenAccountGate();
  }
  size_t OfferCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return offers_.size();
  }

  struct Offer {
    std::string attachment, user;
  };
  std::mutex lock_;
  std::vector<Offer> offers_;
  MessageRecorder messages_;
};

TEST_F(LoginHoldsJobsTest, AJobWaitingAtAFirstStartIsOfferedWithTheAccountOfTheLogin) {
  QFile::remove(folder_.filePath("kevper.ini"));
  std::string error;
  ASSERT_TRUE(platform::EnsurePrivateFolder(platform::JobSpoolFolder(), error)) << error;
  const std::string job = platform::JobSpoolFolder() + "/job1-20260101T080000.ps";
  std::ofstream(job) << "%!PS\n/Helvetica findfont 40 scalefont setfont\n"
                        "100 600 moveto (Waiting) show showpage\n";

  Window().show();
  bool loggedIn = false;
  WhenModalAppears([&](QWidget* dialog) {
    auto* login = dynamic_cast<account::LoginDialog*>(dialog);
    ASSERT_NE(login, nullptr);
    // The user takes a moment to type; a job offered meanwhile would find no account.
    QElapsedTimer typing;
    typing.start();
    while (typing.elapsed() < 3000 && OfferCount() == 0) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    login->UserNameEdit()->setText("bob@varnel.example");
    login->PasswordEdit()->setText("made-up pw");
    login->OkButton()->click();
    loggedIn = true;
  });
  ASSERT_TRUE(ProcessUntil([&] { return OfferCount() > 0; }, 120000));
  EXPECT_TRUE(loggedIn);
  std::lock_guard<std::mutex> guard(lock_);
  ASSERT_EQ(offers_.size(), 1u);
  EXPECT_EQ(offers_[0].attachment, job + ".tiff");
  EXPECT_EQ(offers_[0].user, "bob@varnel.example");
  for (const std::string& text : messages_.Texts()) {
    EXPECT_EQ(text.find("请先设置账号"), std::string::npos) << text;
  }
}

}  // namespace
