// The editor's send commands on a whole AppState: the states of 发送预览 and 发送, rendering on a
// worker, undo to the page before, and a send through a real SMTP server on loopback with a
// scripted send dialog.
#include "shell/send_commands.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QProcess>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "editing/black_white.h"
#include "editing/edit_history.h"
#include "editing/levels.h"
#include "editing/worker_start.h"
#include "files/document_pages.h"
#include "files/image_files.h"
#include "platform/profile.h"
#include "resources/window_messages.h"
#include "sending/fax_tiff_writer.h"
#include "sending/send_log.h"
#include "sending/submit_fax.h"
#include "support/message_recorder.h"
#include "support/program_folder_test.h"
#include "support/recording_host.h"
#include "support/smtp_server.h"
#include "view/app_state.h"

namespace {

using sending::SendDialogTexts;

constexpr const char* kUser = "alice@varnel.example";
constexpr const char* kPassword = "pw-send-flow-7";
constexpr const char* kIntake = "intake@varnel.example";

// The directories of a TIFF in memory: (width, height, page number, page count) of each.
struct FaxDirectory {
  uint32_t width = 0, height = 0;
  uint16_t page = 0, count = 0;
};
std::vector<FaxDirectory> ReadFaxDirectories(const std::string& path) {
  std::vector<FaxDirectory> directories;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return directories;
  do {
    FaxDirectory d;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &d.page, &d.count);
    directories.push_back(d);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return directories;
}

class SendCommandsTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    state.Host = &host;
    state.Ruler = view::CanvasPoint{103, 55};
    state.PagePlacement.x = 103;
    state.PagePlacement.y = 55;
    ui_.dialog = [this](SendDialogTexts& texts, const std::string& attachment) {
      std::lock_guard<std::mutex> hold(lock_);
      ++dialogs_;
      offeredAttachment_ = attachment;
      texts = reply_;
      return answer_;
    };
  }
  void TearDown() override {
    editing::WaitForWorkers();
    ProgramFolderTest::TearDown();
  }

  std::string Folder() const { return dir_.path().toStdString(); }
  std::string FaxPath() const { return Folder() + "/output.tif"; }

  // An A4-shaped photo opened as a user opens one: fitted to 793 x 1123 on the canvas.
  void OpenPhoto() {
    cv::Mat photo(1400, 990, CV_8UC3, cv::Scalar(235, 240, 245));
    cv::putText(photo, "FAX 0123", {80, 300}, cv::FONT_HERSHEY_SIMPLEX, 4, {20, 20, 20}, 12);
    cv::rectangle(photo, {100, 600, 700, 400}, {90, 90, 90}, cv::FILLED);
    cv::imwrite(Folder() + "/photo.png", photo);
    ASSERT_TRUE(files::OpenImageFile(state, Folder() + "/photo.png"));
    messages_.Clear();
    host.Clear();
  }

  // settings.ini and kevper.ini with gateway row 1 at `server`.
  void UseAccount(const std::string& server, bool withUser = true) {
    WriteSettings("[gateway1]\ndomain=@varnel.example\nserver=" + server + "\nmailbox=" + kIntake +
                  "\n");
    std::filesystem::remove(account::AccountFilePath());
    account::EnsureAccountFile();
    if (!withUser) return;
    Store(account::kUserSection, account::kUserKey, kUser);
    Store(account::kPasswordSection, account::kPasswordKey, account::EncodePassword(kPassword));
  }
  void Store(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::WriteProfileString(section, key, value, account::AccountFilePath()));
  }

  int BusyPosts() const {
    int n = 0;
    for (int m : host.PostedMessages()) n += m == MSG_BUSY;
    return n;
  }
  cv::Mat Shown() {
    std::lock_guard<std::mutex> hold(state.PageLock);
    return std::as_const(state.PageImage).Image().clone();
  }
  int Dialogs() {
    std::lock_guard<std::mutex> hold(lock_);
    return dialogs_;
  }
  std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // 发送 to one number, the dialog answering yes: one message, its attachment the fax just
  // written; the fax's pages.
  std::vector<FaxDirectory> SendAndReadPages(const SmtpServer& server) {
    reply_ = SendDialogTexts{"01012345678", "", ""};
    shell::SendFax(state, ui_);
    editing::WaitForWorkers();
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"提交传真成功！"});
    const std::vector<StoredMail> mails = server.Messages();
    EXPECT_EQ(mails.size(), 1u);
    if (mails.size() != 1) return {};
    EXPECT_TRUE(mails[0].parts.back().bytes == FileBytes(FaxPath()));
    return ReadFaxDirectories(FaxPath());
  }

  view::AppState state;
  RecordingHost host;
  MessageRecorder messages_;
  std::mutex lock_;
  int dialogs_ = 0;
  std::string offeredAttachment_;
  SendDialogTexts reply_;
  int answer_ = 1;
  sending::SubmitInterface ui_;  // the send dialog answers `reply_` with `answer_`
};

TEST_F(SendCommandsTest, WithoutPagePreviewAsksForOneAndSendDoesNothing) {
  shell::PreviewFax(state);
  ASSERT_EQ(messages_.Texts(), std::vector<std::string>{"请先打开图片"});
  EXPECT_EQ(messages_.Messages()[0].caption, "提示");
  EXPECT_TRUE(messages_.Messages()[0].owned);
  messages_.Clear();
  shell::SendFax(state, ui_);
  editing::WaitForWorkers();
  EXPECT_TRUE(messages_.Texts().empty());
  EXPECT_TRUE(host.PostedMessages().empty());
  EXPECT_EQ(Dialogs(), 0);
}

TEST_F(SendCommandsTest, PreviewRendersThePageAsTheFaxAndUndoReturnsToThePhoto) {
  OpenPhoto();
  const cv::Mat photo = Shown();
  shell::PreviewFax(state);
  editing::WaitForWorkers();
  EXPECT_EQ(BusyPosts(), 1);
  EXPECT_TRUE(state.WorkerDone());
  ASSERT_TRUE(state.FaxRendered);
  EXPECT_TRUE(messages_.Texts().empty());
  // The page is what output.tif holds, at the fax size of the page drawn whole.
  const sending::FaxSize size = sending::ComputeFaxSize(793, 1123, 1.0);
  const cv::Mat fax = Shown();
  EXPECT_EQ(fax.cols, size.width);
  EXPECT_EQ(fax.rows, size.height);
  EXPECT_EQ(cv::norm(fax, cv::imread(FaxPath(), cv::IMREAD_COLOR), cv::NORM_INF), 0.0);
  EXPECT_EQ(state.CurrentFilePath, FaxPath());
  int rx = 0, ry = 0;
  state.PageImage.GetResolution(&rx, &ry);
  EXPECT_EQ(rx, 204);
  EXPECT_EQ(ry, 196);
  EXPECT_EQ(state.History->Count(), 2);
  EXPECT_EQ(state.History->CurrentStepPath(), FaxPath());
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/outsrc.jpg"));
  ASSERT_FALSE(host.Invalidations().empty());
  EXPECT_TRUE(host.Invalidations().back().erase);

  editing::UndoEdit(state);
  EXPECT_FALSE(state.FaxRendered);
  EXPECT_EQ(cv::norm(Shown(), photo, cv::NORM_INF), 0.0);
}

TEST_F(SendCommandsTest, SecondPreviewDoesNothingAndAnEditRendersAgain) {
  OpenPhoto();
  shell::PreviewFax(state);
  editing::WaitForWorkers();
  shell::PreviewFax(state);
  editing::WaitForWorkers();
  EXPECT_EQ(BusyPosts(), 1) << "the page already is the rendering";
  EXPECT_EQ(state.History->Count(), 2);
  editing::Blacken(state);  // any change of the page clears the mark
  editing::WaitForWorkers();
  EXPECT_FALSE(state.FaxRendered);
  shell::PreviewFax(state);
  editing::WaitForWorkers();
  EXPECT_EQ(BusyPosts(), 2);
  EXPECT_TRUE(state.FaxRendered);
}

// A page drawn so small that the fax has no lines: reported, nothing changes, nothing is sent.
TEST_F(SendCommandsTest, FailedRenderingIsReportedAndStopsTheSend) {
  OpenPhoto();
  const cv::Mat photo = Shown();
  const std::string path = state.CurrentFilePath;
  state.PageImage.CurrentView = view::ViewRect{103, 55, 104, 60};  // 1 x 5 canvas pixels
  std::ofstream(FaxPath()) << "an old fax";
  shell::SendFax(state, ui_);
  editing::WaitForWorkers();
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_EQ(messages_.Texts()[0].rfind("传真生成失败：", 0), 0u) << messages_.Texts()[0];
  EXPECT_FALSE(state.FaxRendered);
  EXPECT_EQ(state.CurrentFilePath, path);
  EXPECT_EQ(cv::norm(Shown(), photo, cv::NORM_INF), 0.0);
  EXPECT_EQ(Dialogs(), 0) << "no send dialog for a fax that was not made";
  EXPECT_FALSE(std::filesystem::exists(FaxPath())) << "the old fax cannot be sent by mistake";
  EXPECT_TRUE(state.WorkerDone());
}

TEST_F(SendCommandsTest, SendWithoutAccountNameRendersThenAsksForTheAccount) {
  UseAccount("127.0.0.1:1", false);
  OpenPhoto();
  shell::SendFax(state, ui_);
  editing::WaitForWorkers();
  EXPECT_TRUE(state.FaxRendered) << "the page stays rendered for the next send";
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"请先设置账号，再发送"});
  EXPECT_EQ(Dialogs(), 0);
  messages_.Clear();
  shell::SendFax(state, ui_);  // straight to the lookup: no second rendering
  editing::WaitForWorkers();
  EXPECT_EQ(BusyPosts(), 1);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"请先设置账号，再发送"});
}

// A desk without an account of its own, in an office with a fax server: the send dialog is
// still offered, with the server as the way out; sending directly then says what the account
// lacks.
TEST_F(SendCommandsTest, WithoutAnAccountTheOfficeServerIsStillOffered) {
  UseAccount("127.0.0.1:1", false);
  WriteSettings(std::string("[gateway1]\ndomain=@varnel.example\nserver=127.0.0.1:1\nmailbox=") +
                kIntake + "\n[server]\nqueue=OfficeFax\n");
  SendDialogTexts offered;
  ui_.dialog = [&](SendDialogTexts& texts, const std::string&) {
    std::lock_guard<std::mutex> hold(lock_);
    ++dialogs_;
    offered = texts;
    texts.recipients = "01012345678";
    texts.viaServer = false;
    return 1;
  };
  OpenPhoto();
  shell::SendFax(state, ui_);
  editing::WaitForWorkers();
  EXPECT_EQ(Dialogs(), 1);
  EXPECT_EQ(offered.serverQueue, "OfficeFax");
  EXPECT_TRUE(offered.viaServer);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"请先设置账号，再发送"});
}

TEST_F(SendCommandsTest, CancelledDialogLeavesThePageRenderedAndTheFaxInPlace) {
  UseAccount("127.0.0.1:1");
  OpenPhoto();
  answer_ = 0;
  shell::SendFax(state, ui_);
  editing::WaitForWorkers();
  EXPECT_EQ(Dialogs(), 1);
  EXPECT_EQ(offeredAttachment_, FaxPath());
  EXPECT_TRUE(state.FaxRendered);
  EXPECT_TRUE(std::filesystem::exists(FaxPath()));
  EXPECT_TRUE(messages_.Texts().empty());
}

// As a new user would: open a photo, 发送 renders it, the dialog gets two fax numbers and an
// address, and the gateway receives three messages with the fax attached. 发送 again goes
// straight to the dialog with the same fax.
TEST_F(SendCommandsTest, SendRendersThenMailsEveryRecipientThroughTheGateway) {
  SmtpServer server(Folder() + "/mail", {.user = kUser, .password = kPassword});
  START_SMTP_SERVER_OR_SKIP(server);
  UseAccount(server.Address());
  OpenPhoto();
  reply_ = SendDialogTexts{"01012345678, 010-8765.4321 bob@example.org", "报价单", "请查收"};
  shell::SendFax(state, ui_);
  editing::WaitForWorkers();
  EXPECT_EQ(BusyPosts(), 1);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"提交传真成功！"});
  const std::string fax = FileBytes(FaxPath());
  ASSERT_FALSE(fax.empty());
  std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[0].subject, "01012345678");
  EXPECT_EQ(mails[0].toAddress, kIntake);
  EXPECT_EQ(mails[1].subject, "01087654321");
  EXPECT_EQ(mails[2].subject, "报价单");
  EXPECT_EQ(mails[2].toAddress, "bob@example.org");
  for (const StoredMail& mail : mails) {
    EXPECT_EQ(mail.fromAddress, kUser);
    const StoredMailPart& attached = mail.parts.back();
    EXPECT_EQ(attached.fileName, "output.tif");
    EXPECT_EQ(attached.contentType, "image/tiff");
    EXPECT_TRUE(attached.bytes == fax) << "the attachment is output.tif byte for byte";
    EXPECT_EQ(mail.raw.find(kPassword), std::string::npos);
  }
  EXPECT_EQ(platform::GetProfileString(account::kFaxSection, account::kFaxReadKey, "",
                                       account::AccountFilePath()),
            reply_.recipients);
  EXPECT_FALSE(files::HasUnsavedPages(state)) << "the page as sent counts as saved";

  messages_.Clear();
  reply_ = SendDialogTexts{"02000000000", "", ""};
  shell::SendFax(state, ui_);  // rendered: no indicator, no new rendering
  editing::WaitForWorkers();
  EXPECT_EQ(BusyPosts(), 1);
  EXPECT_EQ(Dialogs(), 2);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"提交传真成功！"});
  mails = server.Messages();
  ASSERT_EQ(mails.size(), 4u);
  EXPECT_TRUE(mails[3].parts.back().bytes == fax);
}

// 发送 while another submission (a print job's) still has its dialog open is refused with a
// message at once, not left waiting unseen.
TEST_F(SendCommandsTest, SendWhileAnotherSubmissionRunsIsRefused) {
  UseAccount("127.0.0.1:1");
  OpenPhoto();
  shell::PreviewFax(state);
  editing::WaitForWorkers();
  std::atomic<bool> release{false};
  std::atomic<bool> inDialog{false};
  sending::SubmitContext printJob;
  printJob.ui.dialog = [&](SendDialogTexts&, const std::string&) {
    inDialog = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  };
  std::thread job([&] {
    sending::SubmitFax(account::Account{"127.0.0.1:1", kIntake, kUser, kPassword, ""}, "",
                       FaxPath(), printJob);
  });
  while (!inDialog) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  shell::SendFax(state, ui_);
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_EQ(messages_.Texts()[0], "另一份传真正在发送，请等它发送完再试");
  release = true;
  job.join();
}

}  // namespace

// A document of three pages goes out as one message whose attachment is a three-page fax; the
// pages shown stay as they were, and sending counts as saving them.
TEST_F(SendCommandsTest, ADocumentOfThreePagesIsSentAsOneFaxOfThreePages) {
  SmtpServer server(Folder() + "/mail", {.user = kUser, .password = kPassword});
  START_SMTP_SERVER_OR_SKIP(server);
  UseAccount(server.Address());
  OpenPhoto();
  const cv::Mat first = Shown();
  for (const char* name : {"p2.png", "p3.png"}) {
    cv::imwrite(Folder() + "/" + name, cv::Mat(1100, 800, CV_8UC3, cv::Scalar(250, 250, 250)));
  }
  ASSERT_EQ(files::InsertPageFiles(state, 1, {Folder() + "/p2.png", Folder() + "/p3.png"}), 2);
  state.History->RecordStep(Shown(), state.CurrentFilePath);  // an edit not saved yet
  ASSERT_TRUE(files::HasUnsavedPages(state));

  const std::vector<FaxDirectory> pages = SendAndReadPages(server);
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].page, i + 1) << "page numbers count from 1, as a one-page fax's";
    EXPECT_EQ(pages[i].count, 3);
    EXPECT_GT(pages[i].width, 1600u);
  }
  EXPECT_EQ(cv::norm(Shown(), first, cv::NORM_INF), 0.0) << "the page shown is not replaced";
  EXPECT_FALSE(state.FaxRendered);
  EXPECT_FALSE(files::HasUnsavedPages(state));

  std::string error;
  const std::unique_ptr<sending::SendLog> log =
      sending::SendLog::Open(sending::DefaultSendLogPath(), error);
  ASSERT_NE(log, nullptr) << error;
  const std::vector<sending::SendLogRow> rows = log->List();  // newest first
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].recipient, "01012345678");
  EXPECT_EQ(rows[0].pages, 3) << "the send log counts the fax's pages";
}

// As a user would: a PDF of two pages opened, a photograph added as a third page and moved
// first, made black and white, then sent: one message whose fax has the three pages, the
// photograph's first and at one bit.
TEST_F(SendCommandsTest, APdfAndAPhotographMovedFirstAndCleanedGoOutAsOneFax) {
  SmtpServer server(Folder() + "/mail", {.user = kUser, .password = kPassword});
  START_SMTP_SERVER_OR_SKIP(server);
  UseAccount(server.Address());
  const std::string ps = Folder() + "/form.ps";
  {
    std::ofstream out(ps);
    for (int page = 0; page < 2; ++page) {
      out << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
          << "/Helvetica findfont 60 scalefont setfont 100 600 moveto (Page " << page + 1
          << ") show showpage\n";
    }
  }
  const std::string pdf = Folder() + "/form.pdf";
  QProcess gs;
  gs.start("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                  QString::fromStdString("-sOutputFile=" + pdf), QString::fromStdString(ps)});
  if (!gs.waitForStarted(10000)) GTEST_SKIP() << "gs cannot be started";
  ASSERT_TRUE(gs.waitForFinished(60000));
  ASSERT_EQ(gs.exitCode(), 0);

  ASSERT_TRUE(files::OpenImageFile(state, pdf));
  ASSERT_EQ(state.Pages.Count(), 2);
  cv::Mat photo(900, 1200, CV_8UC3, cv::Scalar(200, 210, 220));
  cv::putText(photo, "PHOTO", {100, 400}, cv::FONT_HERSHEY_SIMPLEX, 6, {30, 30, 30}, 20);
  cv::imwrite(Folder() + "/photo.jpg", photo);
  ASSERT_EQ(files::InsertPageFiles(state, 2, {Folder() + "/photo.jpg"}), 1);
  ASSERT_TRUE(files::MovePage(state, 2, 0));
  ASSERT_TRUE(files::ShowPage(state, 0));
  editing::ConvertToBlackWhite(state);
  editing::WaitForWorkers();
  const cv::Mat cleaned = Shown();
  EXPECT_EQ(cv::countNonZero((cleaned.reshape(1) != 0) & (cleaned.reshape(1) != 255)), 0)
      << "the photograph is black and white";

  const std::vector<FaxDirectory> pages = SendAndReadPages(server);
  ASSERT_EQ(pages.size(), 3u);
  // The photograph is wider than it is high: its fax page is shorter than the PDF's A4 pages.
  EXPECT_LT(pages[0].height, pages[1].height);
  EXPECT_EQ(pages[1].height, pages[2].height);
}
