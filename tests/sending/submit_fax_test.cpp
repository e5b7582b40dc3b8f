// SubmitFax end to end: the account file, a scripted send dialog, a real SMTP server on
// loopback, and what arrived read back with a MIME parser. SubmitFax runs on its own thread, as
// it does in the program.
#include "sending/submit_fax.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>

#include "account/account_file.h"
#include "account/gateways.h"
#include "account/password_codec.h"
#include "platform/profile.h"
#include "sending/contacts.h"
#include "sending/cover_faxes.h"
#include "sending/tiff_pages.h"
#include "support/fax_pages.h"
#include "support/message_recorder.h"
#include "support/program_folder_test.h"
#include "support/smtp_server.h"

namespace {

using sending::SendDialogTexts;

constexpr const char* kUser = "alice@varnel.example";
constexpr const char* kPassword = "pw-Zk9!fax-secret";
constexpr const char* kIntake = "intake@varnel.example";
constexpr const char* kFailed = "提交传真失败！";
constexpr const char* kSucceeded = "提交传真成功！";

using Progress = std::tuple<int, int, std::string>;

class SubmitFaxTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    editor_.ui.dialog = [this](SendDialogTexts& texts, const std::string& attachment) {
      return RunDialog(texts, attachment);
    };
    editor_.makeCovers = sending::MakeCoverFaxes;
    editor_.ui.progress = [this](int index, int count, const std::string& to) {
      std::lock_guard<std::mutex> guard(lock_);
      progress_.emplace_back(index, count, to);
    };
    fax_ = std::string("II*\0", 4);
    for (int i = 0; i < 20000; ++i) fax_ += static_cast<char>((i * 7919) & 0xFF);
    attachment_ = dir_.filePath("output.tif").toStdString();
    std::ofstream(attachment_, std::ios::binary) << fax_;
  }

  // The dialog as a user answers it: `reply_` confirmed with `answer_`.
  int RunDialog(SendDialogTexts& texts, const std::string& attachment) {
    offered_.push_back(texts.recipients);
    offeredCover_.push_back(texts.cover);
    offeredQueues_.push_back(texts.serverQueue);
    offeredAttachment_ = attachment;
    if (whileOpen_) whileOpen_();
    texts = reply_;
    return answer_;
  }

  void Reply(const std::string& recipients, const std::string& subject = "",
             const std::string& body = "") {
    reply_ = SendDialogTexts{recipients, subject, body};
  }

  // A server in its own folder; `settings` is added to settings.ini after the gateway row.
  // Returns false (and the test skips or fails) when it cannot start.
  SmtpServer& Server(SmtpServerOptions options = {.user = kUser, .password = kPassword}) {
    servers_.push_back(std::make_unique<SmtpServer>(
        dir_.filePath(QString("mail%1").arg(servers_.size())).toStdString(), options));
    return *servers_.back();
  }

  // settings.ini and an account whose gateway row points at `server`; the last recipients
  // line stored is `lastLine`.
  void UseGateway(const std::string& server, const std::string& settings = "",
                  const std::string& lastLine = "0100000") {
    WriteSettings("[gateway1]\ndomain=@varnel.example\nserver=" + server + "\nmailbox=" + kIntake +
                  "\n" + settings);
    std::filesystem::remove(account::AccountFilePath());
    account::EnsureAccountFile();  // the rows of the settings just written
    Store(account::kUserSection, account::kUserKey, kUser);
    Store(account::kPasswordSection, account::kPasswordKey, account::EncodePassword(kPassword));
    Store(account::kFaxSection, account::kFaxWriteKey, lastLine);
  }

  void Store(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::WriteProfileString(section, key, value, account::AccountFilePath()));
  }

  std::string StoredLine() const {
    return platform::GetProfileString(account::kFaxSection, account::kFaxReadKey, "<none>",
                                      account::AccountFilePath());
  }

  // The editor's road: look the account up, then submit on a worker thread.
  void Submit() {
    account::Account account;
    ASSERT_EQ(account::GetMailAddress(account), 1);
    std::thread worker([&account, this] {
      sending::SubmitFax(account, account.szFaxnumber, attachment_, editor_);
    });
    worker.join();
  }

  std::vector<Progress> ProgressSeen() {
    std::lock_guard<std::mutex> guard(lock_);
    return progress_;
  }

  // Exactly one box with `text`, caption "提示", no owner; the password in no box.
  void ExpectOnlyMessage(const std::string& text) {
    const std::vector<platform::MessageRequest> boxes = messages_.Messages();
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_FALSE(boxes[0].owned);
    ExpectPasswordNeverShown();
  }
  void ExpectPasswordNeverShown() {
    for (const platform::MessageRequest& box : messages_.Messages()) {
      EXPECT_EQ(box.text.find(kPassword), std::string::npos) << box.text;
      EXPECT_EQ(box.caption.find(kPassword), std::string::npos);
    }
  }

  MessageRecorder messages_;
  // The editor's context: its dialog is RunDialog, its progress recorded.
  sending::SubmitContext editor_;
  std::vector<std::unique_ptr<SmtpServer>> servers_;
  std::string fax_, attachment_;
  SendDialogTexts reply_;
  int answer_ = 1;
  std::function<void()> whileOpen_;
  std::vector<std::string> offered_;
  std::vector<bool> offeredCover_;
  std::vector<std::string> offeredQueues_;
  std::string offeredAttachment_;
  std::mutex lock_;
  std::vector<Progress> progress_;
};

TEST_F(SubmitFaxTest, FaxNumbersGoToTheIntakeMailboxInOrder) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address(), "", "01099999999");
  Reply("01012345678, 02087654321", "ignored for numbers", "ignored too");
  Submit();

  EXPECT_EQ(offered_, std::vector<std::string>{"01099999999"});
  EXPECT_EQ(offeredAttachment_, attachment_);
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 2u);
  const char* numbers[] = {"01012345678", "02087654321"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(numbers[i]);
    EXPECT_TRUE(mails[i].defects.empty());
    EXPECT_EQ(mails[i].subject, numbers[i]);
    EXPECT_EQ(mails[i].toAddress, kIntake);
    EXPECT_EQ(mails[i].toName, "intake");
    EXPECT_EQ(mails[i].fromAddress, kUser);
    EXPECT_EQ(mails[i].fromName, "alice");
    EXPECT_FALSE(mails[i].date.empty());
    EXPECT_FALSE(mails[i].messageId.empty());
    EXPECT_EQ(mails[i].rcptTos, std::vector<std::string>{kIntake});
    EXPECT_EQ(mails[i].authUser, kUser);
    ASSERT_EQ(mails[i].parts.size(), 1u);  // the fax only, no text
    EXPECT_EQ(mails[i].parts[0].contentType, "image/tiff");
    EXPECT_EQ(mails[i].parts[0].fileName, "output.tif");
    EXPECT_EQ(mails[i].parts[0].bytes, fax_);
  }
  EXPECT_EQ(ProgressSeen(),
            (std::vector<Progress>{{1, 2, "01012345678"}, {2, 2, "02087654321"}, {0, 0, ""}}));
  ExpectOnlyMessage(kSucceeded);
  EXPECT_EQ(StoredLine(), "01012345678, 02087654321");
  EXPECT_FALSE(sending::SubmissionRunning());
}

TEST_F(SubmitFaxTest, MixedLineSendsEachKindInTheOrderTyped) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  Reply("鲍勃.李@example.org 010-1234-5678", "月度报表", "请查收。\n谢谢");
  Submit();

  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].toAddress, "鲍勃.李@example.org");
  EXPECT_EQ(mails[0].toName, "鲍勃.李");
  EXPECT_EQ(mails[0].subject, "月度报表");
  ASSERT_EQ(mails[0].parts.size(), 2u);
  EXPECT_EQ(mails[0].parts[0].text, "请查收。\r\n谢谢");
  EXPECT_EQ(mails[0].parts[1].bytes, fax_);
  EXPECT_EQ(mails[1].toAddress, kIntake);
  EXPECT_EQ(mails[1].subject, "01012345678");
  ASSERT_EQ(mails[1].parts.size(), 1u);
  EXPECT_EQ(mails[1].parts[0].bytes, fax_);
  ExpectOnlyMessage(kSucceeded);
}

TEST_F(SubmitFaxTest, OnlySeparatorsSendNothingAndSayNothing) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  Reply(" ,, , ");
  Submit();
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(messages_.Messages().empty());
  EXPECT_TRUE(ProgressSeen().empty());
  EXPECT_EQ(StoredLine(), ",, ,");  // what the user left in the box, trimmed by the file
}

TEST_F(SubmitFaxTest, CancelOrNoDialogSendsAndStoresNothing) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address(), "", "0105555");
  Reply("01012345678");
  answer_ = 0;
  Submit();
  editor_.ui.dialog = nullptr;
  Submit();

  EXPECT_EQ(offered_.size(), 1u);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(messages_.Messages().empty());
  EXPECT_EQ(StoredLine(), "0105555");
}

// The dialog offers the office fax server only in a program that can print to its queue.
TEST_F(SubmitFaxTest, TheOfficeServerIsOfferedWhereItsQueueCanBeReached) {
  UseGateway("127.0.0.1:9", "[server]\nqueue=OfficeFax\n");
  answer_ = 0;
  Submit();
  editor_.officeQueue = &sending::kOfficeQueue;
  Submit();
  EXPECT_EQ(offeredQueues_, (std::vector<std::string>{"", "OfficeFax"}));
}

TEST_F(SubmitFaxTest, SecondOfThreeRefusedStopsThere) {
  SmtpServer& server =
      Server({.user = kUser, .password = kPassword, .refuseRecipient = "refused@example.org"});
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  Reply("01011111111 refused@example.org 01022222222");
  Submit();

  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "01011111111");
  EXPECT_EQ(ProgressSeen(), (std::vector<Progress>{
                                {1, 3, "01011111111"}, {2, 3, "refused@example.org"}, {0, 0, ""}}));
  ExpectOnlyMessage(kFailed);
  EXPECT_EQ(StoredLine(), "01011111111 refused@example.org 01022222222");
}

TEST_F(SubmitFaxTest, EveryTokenIsCheckedBeforeTheFirstMessage) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  struct Case {
    const char* line;
    const char* international;  // the gateway row's setting
    const char* message;
    const char* subject;  // of the one message sent when accepted
  };
  const Case cases[] = {
      {"01012345678 bob", "0",
       "接收人无效：bob（既不是传真号码也不是邮件地址：号码只能由数字组成，邮件地址要有“@”）",
       nullptr},
      // Refused for the setting, which the message names.
      {"01012345678,+86-10-1234", "0",
       "接收人无效：+86-10-1234（网关未开启以 + 开头的国际号码，需设置 程序文件夹中 settings.ini "
       "的 [gateway1] international=1）",
       nullptr},
      {"a@b@example.org 010", "0", "接收人无效：a@b@example.org（邮件地址只能有一个“@”）", nullptr},
      {"+86-10-1234", "1", kSucceeded, "+86101234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    UseGateway(server.Address(), std::string("international=") + c.international + "\n");
    messages_.Clear();
    const size_t before = server.Messages().size();
    Reply(c.line);
    Submit();
    ExpectOnlyMessage(c.message);
    EXPECT_EQ(StoredLine(), c.line);
    const std::vector<StoredMail> mails = server.Messages();
    if (c.subject) {
      ASSERT_EQ(mails.size(), before + 1);
      EXPECT_EQ(mails.back().subject, c.subject);
    } else {
      EXPECT_EQ(mails.size(), before);
    }
  }
}

TEST_F(SubmitFaxTest, AttachmentThatVanishedWhileTheDialogWasOpenFails) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  Reply("01012345678");
  whileOpen_ = [this] { std::filesystem::remove(attachment_); };
  Submit();
  EXPECT_EQ(server.Connections(), 0);
  ExpectOnlyMessage(kFailed);
  EXPECT_EQ(StoredLine(), "01012345678");
}

// Every way the gateway can fail ends in one failure box; the line stays stored and nothing
// waits forever. A server that drops the connection in the middle of a small fax may do so
// after the client has written all of it, final dot included: without a reset (our data left
// unread) the client cannot tell, and the box says the outcome is unknown.
TEST_F(SubmitFaxTest, GatewayFailuresEndInTheFailureMessage) {
  struct Case {
    const char* what;
    SmtpServerOptions server;
    const char* settings;
    bool listening;
    const char* message = kFailed;
    const char* orMessage = kFailed;  // the other box the case may end with
  };
  const Case cases[] = {
      {"login refused", {.user = kUser, .password = "another-password"}, "", true},
      {"intake refused", {.refuseRecipient = kIntake}, "", true},
      {"message refused", {.refuseMessage = true}, "", true},
      {"dropped mid message",
       {.dropAfterDataBytes = 2000},
       "",
       true,
       kFailed,
       sending::kUnknownOutcomeMessage},
      {"never answers", {.stall = true}, "[smtp]\nconnect_timeout=2\ntransfer_timeout=2\n", true},
      {"not listening", {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmtpServer& server = Server(c.server);
    START_SMTP_SERVER_OR_SKIP(server);
    std::string address = server.Address();
    if (!c.listening) {
      servers_.pop_back();  // stopped: nothing listens on its port any more
    }
    UseGateway(address, c.settings);
    messages_.Clear();
    progress_.clear();
    Reply("01012345678 02087654321");
    Submit();
    const std::vector<std::string> told = messages_.Texts();
    ExpectOnlyMessage(!told.empty() && told[0] == c.orMessage ? c.orMessage : c.message);
    EXPECT_EQ(ProgressSeen().back(), Progress(0, 0, ""));
    EXPECT_EQ(StoredLine(), "01012345678 02087654321");
    if (c.listening) {
      EXPECT_TRUE(server.Messages().empty());
    }
  }
}

TEST_F(SubmitFaxTest, StartTlsIsCheckedAgainstTheConfiguredCa) {
  QTemporaryDir certificatesDir;
  TestCertificates certificates;
  StartResult made = MakeTestCertificates(certificatesDir.path().toStdString(), certificates);
  if (made.unavailable) GTEST_SKIP() << made.why;
  ASSERT_TRUE(made.started) << made.why;
  SmtpServer& server = Server({.user = kUser,
                               .password = kPassword,
                               .certFile = certificates.certFile,
                               .keyFile = certificates.keyFile,
                               .requireTls = true});
  START_SMTP_SERVER_OR_SKIP(server);

  UseGateway(server.Address(), "[smtp]\nca_file=" + certificates.caFile + "\n");
  Reply("01012345678");
  Submit();
  ExpectOnlyMessage(kSucceeded);
  ASSERT_EQ(server.Messages().size(), 1u);
  EXPECT_TRUE(server.Messages()[0].tls);

  UseGateway(server.Address(), "[smtp]\nca_file=" + certificates.otherCaFile + "\n");
  messages_.Clear();
  Submit();
  ExpectOnlyMessage(kFailed);
  EXPECT_EQ(server.Messages().size(), 1u);
  EXPECT_EQ(server.AuthAttempts().size(), 1u);  // only the first submission logged in
}

// 附加封面: each recipient of its own name gets the document behind its own cover; a logo that
// cannot be read is left out with a note after the closing message; the box is offered again
// as it was left, and unticked the document goes as it is.
TEST_F(SubmitFaxTest, CoverPageGoesFirstAndTheBoxIsRemembered) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address(), "[cover]\ncompany=瓦内尔贸易\nlogo=missing-logo.png\n");
  ASSERT_TRUE(test_support::WriteFaxPages(attachment_, {.pages = 2}));
  Reply("bob@example.test carol@example.test", "报价", "请查收附件中的报价单。");
  reply_.cover = true;
  Submit();
  EXPECT_EQ(offeredCover_, std::vector<bool>{false});
  const std::vector<std::string> told = messages_.Texts();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], kSucceeded);
  EXPECT_NE(told[1].find("missing-logo.png"), std::string::npos) << told[1];

  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 2u);
  std::vector<std::string> covers;
  for (const StoredMail& mail : mails) {
    const StoredMailPart& fax = mail.parts.back();
    EXPECT_EQ(fax.fileName, "output.tif");
    const std::string received = dir_.filePath("received.tif").toStdString();
    std::ofstream(received, std::ios::binary) << fax.bytes;
    ASSERT_EQ(sending::TiffPageCount(received), 3);
    std::vector<std::string> pages;
    for (int i = 0; i < 3; ++i) {
      sending::TiffPage page;
      std::string error;
      ASSERT_TRUE(sending::ReadTiffPage(received, i, page, error)) << error;
      pages.emplace_back(reinterpret_cast<const char*>(page.image.constBits()),
                         page.image.sizeInBytes());
    }
    for (int i = 0; i < 2; ++i) {
      sending::TiffPage original;
      std::string error;
      ASSERT_TRUE(sending::ReadTiffPage(attachment_, i, original, error)) << error;
      EXPECT_EQ(pages[i + 1], std::string(reinterpret_cast<const char*>(original.image.constBits()),
                                          original.image.sizeInBytes()));
    }
    covers.push_back(pages[0]);
  }
  EXPECT_NE(covers[0], covers[1]);  // each names its own recipient

  Reply("bob@example.test");  // the box unticked
  Submit();
  EXPECT_EQ(offeredCover_, (std::vector<bool>{false, true}));
  ASSERT_EQ(server.Messages().size(), 3u);
  std::ifstream in(attachment_, std::ios::binary);
  const std::string document((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(server.Messages()[2].parts.back().bytes, document);
}

// A program that cannot make covers refuses a submission that asks for one, before anything
// is sent.
TEST_F(SubmitFaxTest, ACoverNoOneCanMakeSendsNothing) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  ASSERT_TRUE(test_support::WriteFaxPages(attachment_, {.pages = 1}));
  Reply("bob@example.test", "报价", "");
  reply_.cover = true;
  editor_.makeCovers = nullptr;
  Submit();
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"无法生成封面：这个程序不能生成封面"});
  EXPECT_TRUE(server.Messages().empty());
}

// Numbers alone share one cover that lists them; numbers of contacts each get a cover naming
// their contact.
TEST_F(SubmitFaxTest, ContactsNumbersGetCoversNamingThem) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  ASSERT_TRUE(test_support::WriteFaxPages(attachment_, {.pages = 1}));
  const auto coversSent = [this, &server](size_t from) {
    std::vector<std::string> covers;
    const std::vector<StoredMail> mails = server.Messages();
    for (size_t i = from; i < mails.size(); ++i) {
      const std::string& bytes = mails[i].parts.back().bytes;
      const std::string received = dir_.filePath("received.tif").toStdString();
      std::ofstream(received, std::ios::binary) << bytes;
      sending::TiffPage page;
      std::string error;
      EXPECT_TRUE(sending::ReadTiffPage(received, 0, page, error)) << error;
      covers.emplace_back(reinterpret_cast<const char*>(page.image.constBits()),
                          page.image.sizeInBytes());
    }
    return covers;
  };

  Reply("0101 0102", "报价");
  reply_.cover = true;
  Submit();
  std::vector<std::string> covers = coversSent(0);
  ASSERT_EQ(covers.size(), 2u);
  EXPECT_EQ(covers[0], covers[1]);  // one cover for both numbers

  {
    std::string error;
    std::unique_ptr<sending::SendLog> log =
        sending::SendLog::Open(sending::DefaultSendLogPath(), error);
    ASSERT_TRUE(log) << error;
    sending::ContactBook book(*log);
    ASSERT_NE(book.Add({0, "张三", "", "0101", ""}, error), 0) << error;
    ASSERT_NE(book.Add({0, "李四", "", "0102", ""}, error), 0) << error;
  }
  Reply("0101 0102", "报价");
  reply_.cover = true;
  Submit();
  covers = coversSent(2);
  ASSERT_EQ(covers.size(), 2u);
  EXPECT_NE(covers[0], covers[1]);  // each names its contact
}

TEST_F(SubmitFaxTest, OneSubmissionAtATime) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  account::Account account;
  ASSERT_EQ(account::GetMailAddress(account), 1);

  // The first dialog stays open until released; a second submission must not open its dialog
  // (nor send) meanwhile.
  std::mutex gate;
  std::condition_variable changed;
  bool released = false;
  int open = 0, mostOpen = 0, dialogs = 0;
  editor_.ui.dialog = [&](SendDialogTexts& texts, const std::string&) {
    std::unique_lock<std::mutex> lock(gate);
    ++open;
    mostOpen = std::max(mostOpen, open);
    const int mine = ++dialogs;
    changed.notify_all();
    if (mine == 1) changed.wait(lock, [&] { return released; });
    --open;
    texts.recipients = mine == 1 ? "01011111111" : "01022222222";
    return 1;
  };
  auto submit = [&] { sending::SubmitFax(account, "", attachment_, editor_); };
  std::thread first(submit);
  {
    std::unique_lock<std::mutex> lock(gate);
    changed.wait(lock, [&] { return dialogs == 1; });
  }
  EXPECT_TRUE(sending::SubmissionRunning());
  std::thread second(submit);
  // Give the second caller every chance to get in the way; it must wait for the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    std::lock_guard<std::mutex> lock(gate);
    EXPECT_EQ(dialogs, 1);
    released = true;
  }
  changed.notify_all();
  first.join();
  second.join();

  EXPECT_EQ(mostOpen, 1);
  EXPECT_FALSE(sending::SubmissionRunning());
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].subject, "01011111111");
  EXPECT_EQ(mails[1].subject, "01022222222");
  EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{kSucceeded, kSucceeded}));
}

}  // namespace
