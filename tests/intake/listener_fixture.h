#pragma once
// The job listener running for real in the test process: its own registry port, a scripted send
// dialog that records what it was offered, message boxes recorded, and the listener's own
// reports (bound, datagram dealt with, ended) to wait on. The listener is ended after each test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "intake/account_gate.h"
#include "intake/intake_fixture.h"
#include "intake/job_listener.h"
#include "intake/refusal_notices.h"
#include "platform/profile.h"
#include "platform/system_log.h"
#include "sending/submit_fax.h"
#include "support/message_recorder.h"
#include "support/smtp_server.h"

inline constexpr const char* kUser = "alice@varnel.example";
inline constexpr const char* kPassword = "pw-Job-secret";
inline constexpr const char* kIntake = "intake@varnel.example";

// What the send dialog was offered, seen at the moment it opened.
struct Offer {
  std::string recipients;
  std::string attachment;
  intake_test::TiffFacts fax;  // the attachment read back while the dialog was open
  std::string faxBytes;        // and its bytes (the fax is removed once it was sent)
  std::string about;           // what the dialog says is being sent
};

class ListenerTest : public IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    previousLog_ = platform::SetSystemLogHandler([this](const std::string& line) {
      std::lock_guard<std::mutex> guard(lock_);
      logLines_.push_back(line);
    });
  }
  void TearDown() override {
    intake::EndJobListener();
    intake::FlushRefusalNotices();  // none left over for the next test's recorder
    intake::OpenAccountGate();
    platform::SetSystemLogHandler(std::move(previousLog_));
    IntakeTest::TearDown();
  }

  // Starts the listener and waits until it is bound (or has ended).
  void StartListener(std::chrono::milliseconds converterLimit = std::chrono::minutes(3)) {
    const int before = Count(listening_) + Count(ended_);
    intake::StartJobListener(Options(converterLimit));
    ASSERT_TRUE(WaitUntil([&] { return listening_ + ended_ > before; }));
  }

  // Options whose observer counts into this fixture.
  intake::ListenerOptions Options(
      std::chrono::milliseconds converterLimit = std::chrono::minutes(3)) {
    intake::ListenerOptions options;
    options.converterTimeLimit = converterLimit;
    options.ui.dialog = [this](sending::SendDialogTexts& texts, const std::string& attachment) {
      return RunDialog(texts, attachment);
    };
    options.observer = [this](intake::ListenerEvent event, int port) {
      std::lock_guard<std::mutex> guard(lock_);
      if (event == intake::ListenerEvent::Listening) {
        ++listening_;
        boundPort_ = port;
      }
      if (event == intake::ListenerEvent::DatagramDone) ++done_;
      if (event == intake::ListenerEvent::HeldForAccount) ++held_;
      if (event == intake::ListenerEvent::Ended) ++ended_;
      changed_.notify_all();
    };
    return options;
  }

  // Waits (at most a minute: a deadline for failures, not a timing check) until `done` holds.
  bool WaitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::minutes(1)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, done);
  }
  bool WaitForDatagrams(int count) {
    return WaitUntil([&] { return done_ >= count; });
  }
  bool WaitForEnd(int count = 1) {
    return WaitUntil([&] { return ended_ >= count; });
  }
  int Count(const int& counter) {
    std::lock_guard<std::mutex> guard(lock_);
    return counter;
  }

  bool Send(const std::string& bytes) { return intake_test::SendDatagram(port_, bytes); }
  bool Announce(const std::string& path) { return Send(intake_test::Notification(path)); }

  // The dialog as the user answers it: `reply_` confirmed with `answer_` (cancelled unless a
  // test says otherwise).
  int RunDialog(sending::SendDialogTexts& texts, const std::string& attachment) {
    Offer offer{texts.recipients, attachment, intake_test::ReadTiff(attachment),
                intake_test::ReadBytes(attachment), texts.about};
    {
      std::lock_guard<std::mutex> guard(lock_);
      offers_.push_back(offer);
      changed_.notify_all();
    }
    if (whileOpen_) whileOpen_();
    texts = reply_;
    return answer_;
  }
  std::vector<Offer> Offers() {
    std::lock_guard<std::mutex> guard(lock_);
    return offers_;
  }
  // The message boxes once the refusals reported so far have been shown.
  std::vector<platform::MessageRequest> Boxes() {
    intake::FlushRefusalNotices();
    return messages_.Messages();
  }
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> guard(lock_);
    return logLines_;
  }

  // A real SMTP server; settings whose first gateway row points at it; an account of that
  // gateway whose last recipients line is `lastLine`.
  SmtpServer& Server(SmtpServerOptions options = {.user = kUser, .password = kPassword}) {
    server_ = std::make_unique<SmtpServer>(dir_.filePath("mail").toStdString(), options);
    return *server_;
  }
  void UseGateway(const std::string& server, const std::string& lastLine = "",
                  const std::string& extra = "") {
    UseSettings("[gateway1]\ndomain=@varnel.example\nserver=" + server + "\nmailbox=" + kIntake +
                "\n" + extra);
    std::filesystem::remove(account::AccountFilePath());
    account::EnsureAccountFile();
    Store(account::kUserSection, account::kUserKey, kUser);
    Store(account::kPasswordSection, account::kPasswordKey, account::EncodePassword(kPassword));
    Store(account::kFaxSection, account::kFaxWriteKey, lastLine);
  }
  void Store(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::WriteProfileString(section, key, value, account::AccountFilePath()));
  }

  MessageRecorder messages_;
  sending::SendDialogTexts reply_;
  int answer_ = 0;
  std::function<void()> whileOpen_;
  std::unique_ptr<SmtpServer> server_;

  std::mutex lock_;
  std::condition_variable changed_;
  int listening_ = 0, done_ = 0, ended_ = 0, held_ = 0, boundPort_ = 0;
  std::vector<std::string> logLines_;  // the application log's lines
  platform::SystemLogHandler previousLog_;
  std::vector<Offer> offers_;
};
