// Print jobs end to end: a datagram on the loopback names a PostScript file, the real gs and
// tiff2pdf convert it, the send dialog is offered the fax, and the mail reaches a real SMTP
// server. Also the stop request, restarts and a port held by someone else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "intake/listener_fixture.h"

namespace {

using intake_test::Exists;
using intake_test::PostScript;

// Nothing is left of a job whose send dialog was answered (sent or cancelled): the steps'
// files went with the conversion, the fax J.tiff with the dialog.
void ExpectNothingLeft(const std::string& job) {
  for (const char* suffix : {"", ".tif", ".pdf", ".tiff"}) {
    EXPECT_FALSE(Exists(job + suffix)) << job << suffix;
  }
}

// The fax as the dialog saw it: a Group 3 TIFF at 204 x 196 dpi with `pages` pages.
void ExpectFax(const Offer& offer, const std::string& job, int pages) {
  EXPECT_EQ(offer.attachment, job + ".tiff");
  EXPECT_TRUE(offer.fax.opened);
  EXPECT_EQ(offer.fax.pages, pages);
  EXPECT_EQ(offer.fax.compression, COMPRESSION_CCITTFAX3);
  EXPECT_EQ(offer.fax.xResolution, 204);
  EXPECT_EQ(offer.fax.yResolution, 196);
  EXPECT_TRUE(offer.fax.hasBlack);
}

class PagesTest : public ListenerTest, public ::testing::WithParamInterface<int> {};

TEST_P(PagesTest, AJobEndsInTheSendDialogAndReachesTheGateway) {
  const int pages = GetParam();
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address(), "01099999999");
  reply_ = {"01012345678", "", ""};
  answer_ = 1;
  StartListener();
  EXPECT_EQ(boundPort_, port_) << "the port comes from the registry";

  const std::string job = Job("job7.ps", PostScript(pages));
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));

  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].recipients, "01099999999");
  ExpectFax(offers[0], job, pages);
  ExpectNothingLeft(job);

  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "01012345678");
  EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{kIntake});
  EXPECT_EQ(mails[0].authUser, kUser);
  ASSERT_EQ(mails[0].parts.size(), 1u);
  EXPECT_EQ(mails[0].parts[0].fileName, "job7.ps.tiff");
  EXPECT_EQ(mails[0].parts[0].bytes, offers[0].faxBytes);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"提交传真成功！"});
  for (const platform::MessageRequest& box : messages_.Messages()) EXPECT_FALSE(box.owned);
}

INSTANTIATE_TEST_SUITE_P(Pages, PagesTest, ::testing::Values(1, 5));

TEST_F(ListenerTest, PathsWithBlanksChineseLettersAndAllOf199LettersAreHandledWhole) {
  // A job in a job folder below a Chinese folder with blanks, its path exactly 199 UTF-16
  // letters long: the notification is then 400 bytes, the most a datagram may carry.
  const std::string data = dir_.filePath("中文 目录 空格").toStdString();
  ScopedEnv dataHome("XDG_DATA_HOME", data);
  const std::string folder = data + "/varnel/jobs/";
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  StartListener();
  std::string utf16;
  ASSERT_TRUE(platform::Utf8ToUtf16Le(folder + "任务 .ps", utf16));
  const size_t letters = utf16.size() / 2;
  ASSERT_LT(letters, 199u);
  const std::string path = folder + "任务 " + std::string(199 - letters, 'n') + ".ps";
  ASSERT_EQ(intake_test::Notification(path).size(), 400u);
  intake_test::WriteBytes(path, PostScript(2));
  const std::string job = path;

  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));
  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), 1u);
  ExpectFax(offers[0], job, 2);
  ExpectNothingLeft(job);
  EXPECT_TRUE(messages_.Texts().empty()) << messages_.Texts()[0];
}

TEST_F(ListenerTest, ANotificationWithoutTerminatorNamesTheWholePath) {
  StartListener();
  const std::string job = Job("job.ps", PostScript(1));
  ASSERT_TRUE(Send(intake_test::Notification(job, false)));
  ASSERT_TRUE(WaitForDatagrams(1));
  ASSERT_EQ(Offers().size(), 1u);
  ExpectNothingLeft(job);
}

TEST_F(ListenerTest, ABurstSentWhileTheFirstJobConvertsIsSubmittedWholeAndInOrder) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  answer_ = 1;
  // Each dialog is answered with a number that names its job, so the mails tell the order.
  whileOpen_ = [this] {
    std::lock_guard<std::mutex> guard(lock_);
    reply_.recipients = "0100" + std::to_string(offers_.size());
  };
  StartListener();
  constexpr int kJobs = 20;
  std::vector<std::string> jobs;
  for (int i = 1; i <= kJobs; ++i)
    jobs.push_back(Job("job" + std::to_string(i) + ".ps", PostScript(1)));
  // The first notification starts the first conversion; the other 19 follow at once.
  for (const std::string& job : jobs) ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitUntil([&] { return done_ >= kJobs; }, std::chrono::minutes(3)));

  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), static_cast<size_t>(kJobs));
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), static_cast<size_t>(kJobs));
  for (int i = 0; i < kJobs; ++i) {
    SCOPED_TRACE(jobs[i]);
    EXPECT_EQ(offers[i].attachment, jobs[i] + ".tiff");
    EXPECT_EQ(mails[i].subject, "0100" + std::to_string(i + 1));
    ASSERT_EQ(mails[i].parts.size(), 1u);
    EXPECT_EQ(mails[i].parts[0].fileName, "job" + std::to_string(i + 1) + ".ps.tiff");
    ExpectNothingLeft(jobs[i]);
  }
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>(kJobs, "提交传真成功！"));
}

TEST_F(ListenerTest, AFailedLookupSubmitsToTheDefaultIntakeMailbox) {
  SmtpServer& server = Server({.anyLogin = true});
  START_SMTP_SERVER_OR_SKIP(server);
  // The account's gateway section names a server but no mailbox: the lookup fails after it
  // filled the server, and the job still goes out, to the default intake mailbox.
  UseSettings("[service]\nintake_mailbox=default-intake@varnelfax.example\n");
  Store(account::kUserSection, account::kUserKey, kUser);
  Store("@varnel.example", account::kAddressKey, server.Address());
  reply_ = {"0105", "", ""};
  answer_ = 1;
  StartListener();
  const std::string job = Job("job.ps", PostScript(1));
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));

  ASSERT_EQ(Offers().size(), 1u);
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"default-intake@varnelfax.example"});
  EXPECT_EQ(mails[0].subject, "0105");
  EXPECT_EQ(messages_.Texts(),
            (std::vector<std::string>{"设置账号错误，请重新设置", "提交传真成功！"}));
}

TEST_F(ListenerTest, WithoutAnAccountTheDialogIsStillOfferedTheFax) {
  StartListener();
  const std::string job = Job("job.ps", PostScript(1));
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));
  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].recipients, "");
  ExpectFax(offers[0], job, 1);
  EXPECT_TRUE(messages_.Texts().empty()) << "a missing account file is created silently";
  EXPECT_TRUE(Exists(account::AccountFilePath()));
}

TEST_F(ListenerTest, TheStopRequestWaitsItsTurnBehindTheJobsBeforeIt) {
  UseGateway("127.0.0.1:9");  // an account, so the lookups stay quiet; every dialog is cancelled
  StartListener();
  const std::string first = Job("first.ps", PostScript(1));
  const std::string second = Job("second.ps", PostScript(1));
  ASSERT_TRUE(Announce(first));
  ASSERT_TRUE(Announce(second));
  EXPECT_EQ(intake::StopJobListener(), 1);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Count(done_), 2);
  ASSERT_EQ(Offers().size(), 2u);
  ExpectNothingLeft(first);
  ExpectNothingLeft(second);

  // Nobody listens any more: a later job is not touched.
  const std::string late = Job("late.ps", PostScript(1));
  ASSERT_TRUE(Announce(late));
  EXPECT_TRUE(intake_test::Exists(late));
  EXPECT_EQ(intake::StopJobListener(), 1) << "nothing of ours to stop";
  EXPECT_TRUE(messages_.Texts().empty()) << messages_.Texts()[0];
}

TEST_F(ListenerTest, StartingAgainWhileTheStoppedListenerFinishesAJobTakesOverAfterIt) {
  // The first job's dialog stays open while 停用 and 启动 are chosen.
  std::mutex gate;
  std::unique_lock<std::mutex> closed(gate);
  whileOpen_ = [&gate] { std::lock_guard<std::mutex> wait(gate); };
  UseGateway("127.0.0.1:9");
  StartListener();
  const std::string first = Job("first.ps", PostScript(1));
  ASSERT_TRUE(Announce(first));
  ASSERT_TRUE(WaitUntil([&] { return !offers_.empty(); }));
  EXPECT_EQ(intake::StopJobListener(), 1);
  intake::StartJobListener(Options());
  closed.unlock();
  // The new run binds only once the first has ended.
  ASSERT_TRUE(WaitUntil([&] { return listening_ == 2; }));
  EXPECT_EQ(Count(ended_), 1);

  const std::string second = Job("second.ps", PostScript(1));
  ASSERT_TRUE(Announce(second));
  ASSERT_TRUE(WaitForDatagrams(2));
  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[1].attachment, second + ".tiff");
  EXPECT_TRUE(messages_.Texts().empty()) << messages_.Texts()[0];
}

TEST_F(ListenerTest, StopAndStartBeforeTheNewListenerBoundLeaveNothingRunning) {
  std::mutex gate;
  std::unique_lock<std::mutex> closed(gate);
  whileOpen_ = [&gate] { std::lock_guard<std::mutex> wait(gate); };
  StartListener();
  ASSERT_TRUE(Announce(Job("first.ps", PostScript(1))));
  ASSERT_TRUE(WaitUntil([&] { return !offers_.empty(); }));
  // 停用, 启动, 停用 while the first run's dialog is open.
  EXPECT_EQ(intake::StopJobListener(), 1);
  intake::StartJobListener(Options());
  EXPECT_EQ(intake::StopJobListener(), 1);
  closed.unlock();
  ASSERT_TRUE(WaitForEnd(2));
  EXPECT_EQ(Count(listening_), 1) << "the second run never bound";
  const std::string late = Job("late.ps", PostScript(1));
  ASSERT_TRUE(Announce(late));
  EXPECT_TRUE(Exists(late));
}

TEST_F(ListenerTest, APortHeldBySomeoneElseEndsTheListenerWithAMessage) {
  int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  StartListener();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Count(listening_), 0);
  const std::vector<platform::MessageRequest> boxes = messages_.Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Binding socket failed! Error: " + std::to_string(EADDRINUSE));
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_FALSE(boxes[0].owned);

  // 停用 now has nothing of ours to stop, and the holder's socket gets no stop request.
  EXPECT_EQ(intake::StopJobListener(), 1);
  pollfd fd{holder, POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 200), 0);
  close(holder);
}

}  // namespace
