// varnel-fax send against a real SMTP server on loopback: what arrives for each kind of file,
// one line per recipient, the stop at the first failure, and the failures that send nothing.
#include <sys/stat.h>

#include <QImage>

#include "intake/intake_fixture.h"
#include "send_fixture.h"
#include "sending/cover_faxes.h"
#include "sending/tiff_pages.h"

namespace {

using cli_test::CliRun;
using cli_test::Fields;
using cli_test::Lines;
namespace fs = std::filesystem;

struct KindCase {
  const char* name;
  const char* kind;        // "image", "postscript" or "fax"
  const char* attachment;  // the file name the message carries
  int compression;         // of the attached TIFF
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class SendKindTest : public SendTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SendKindTest, EveryRecipientGetsTheFax) {
  const KindCase& c = GetParam();
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  const std::string kind = c.kind;
  std::string file;
  if (kind == "image") file = Picture("page.png");
  if (kind == "fax") file = FaxTiff("ready.tif");
  if (kind == "postscript") {
    file = Path("letter.ps");
    cli_test::WriteBytes(file, cli_test::PostScriptPage());
  }

  const CliRun run = Run({"send", "-t", "01012345678, bob@example.test", "-s", "Invoice 42", "-m",
                          "See the fax.", file});
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run;
  EXPECT_EQ(Fields(lines[0]), (std::vector<std::string>{"01012345678", "accepted", "1"}));
  EXPECT_EQ(Fields(lines[1]), (std::vector<std::string>{"bob@example.test", "accepted", "2"}));
  EXPECT_EQ(lines[2], "提交传真成功！");  // the result, on stdout; no reason on stderr
  EXPECT_EQ(run.err, "");

  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].toAddress, cli_test::kIntake);
  EXPECT_EQ(mails[0].subject, "01012345678");
  EXPECT_EQ(mails[1].toAddress, "bob@example.test");
  EXPECT_EQ(mails[1].subject, "Invoice 42");
  for (const StoredMail& mail : mails) {
    EXPECT_EQ(mail.authUser, cli_test::kUser);
    const StoredMailPart* fax = nullptr;
    for (const StoredMailPart& part : mail.parts) {
      if (!part.fileName.empty()) fax = &part;
    }
    ASSERT_NE(fax, nullptr);
    EXPECT_EQ(fax->fileName, c.attachment);
    const std::string received = Path("received.tif");
    cli_test::WriteBytes(received, fax->bytes);
    const intake_test::TiffFacts facts = intake_test::ReadTiff(received);
    EXPECT_TRUE(facts.opened);
    EXPECT_EQ(facts.compression, c.compression);
    EXPECT_TRUE(facts.hasBlack);
    if (kind == "fax") {
      EXPECT_EQ(fax->bytes, cli_test::ReadBytes(file));  // sent as it is
    }
  }
  // The text went to the mail address only.
  bool bodySeen = false;
  for (const StoredMailPart& part : mails[1].parts) {
    bodySeen = bodySeen || part.text.find("See the fax.") != std::string::npos;
  }
  EXPECT_TRUE(bodySeen);

  // Logged as sent from the command line; the file itself and nothing temporary left.
  const std::vector<sending::SendLogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 2u);
  for (const sending::SendLogRow& row : rows) {
    EXPECT_EQ(row.source, sending::SendSource::CommandLine);
    EXPECT_EQ(row.result, sending::SendResult::Accepted);
    EXPECT_EQ(row.fileName, c.attachment);
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::is_empty(TempParent()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SendKindTest,
    ::testing::Values(KindCase{"ImageIsRendered", "image", "output.tif", 4},
                      KindCase{"PostScriptIsConverted", "postscript", "letter.ps.tiff", 3},
                      KindCase{"FaxTiffIsSentAsItIs", "fax", "ready.tif", 4}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST_F(SendTest, StopsAtTheFirstRefusedRecipient) {
  SmtpServer& server = Server({.user = cli_test::kUser,
                               .password = cli_test::kPassword,
                               .refuseRecipient = "bob@example.test"});
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  const CliRun run =
      Run({"send", "-t", "0101 bob@example.test 0102", "-s", "Hello", FaxTiff("fax.tif")});
  EXPECT_EQ(run.exitCode, 1) << run;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run;
  EXPECT_EQ(Fields(lines[0]), (std::vector<std::string>{"0101", "accepted", "1"}));
  const std::vector<std::string> refused = Fields(lines[1]);
  ASSERT_EQ(refused.size(), 4u) << lines[1];
  EXPECT_EQ(refused[1], "refused");
  EXPECT_NE(refused[3], "");  // the server's reason
  EXPECT_EQ(Fields(lines[2]), (std::vector<std::string>{"0102", "not-attempted", "3"}));
  EXPECT_EQ(lines[3], "提交传真失败！");
  EXPECT_EQ(server.Messages().size(), 1u);
  // The reason once, on stderr, as one line of this command's.
  EXPECT_EQ(
      Lines(run.err),
      std::vector<std::string>{"varnel-fax send: 发送到 bob@example.test 失败：" + refused[3]})
      << run;
}

// Several images go as one fax of as many pages, in the order given.
TEST_F(SendTest, SeveralImagesGoAsOneFax) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  const std::string first = Picture("first.png");
  const std::string second = Path("second.jpg");
  ASSERT_TRUE(cv::imwrite(second, cv::Mat(400, 600, CV_8UC3, cv::Scalar(0, 0, 0))));
  const CliRun run = Run({"send", "-t", "0101", first, second, first});
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  const StoredMailPart* fax = nullptr;
  for (const StoredMailPart& part : mails[0].parts) {
    if (!part.fileName.empty()) fax = &part;
  }
  ASSERT_NE(fax, nullptr);
  EXPECT_EQ(fax->fileName, "output.tif");
  cli_test::WriteBytes(Path("received.tif"), fax->bytes);
  const intake_test::TiffFacts facts = intake_test::ReadTiff(Path("received.tif"));
  EXPECT_EQ(facts.pages, 3);
  EXPECT_EQ(facts.compression, 4);
  EXPECT_TRUE(fs::is_empty(TempParent()));

  // A document among them cannot be a page: nothing is sent.
  cli_test::WriteBytes(Path("letter.ps"), cli_test::PostScriptPage());
  const CliRun mixed = Run({"send", "-t", "0101", first, Path("letter.ps")});
  EXPECT_EQ(mixed.exitCode, 1) << mixed;
  EXPECT_NE(mixed.err.find("letter.ps：给出几个文件时，每个都必须是图像"), std::string::npos)
      << mixed;
  EXPECT_EQ(server.Messages().size(), 1u);
}

// Failures before or during the mailing: status 1, and the reason on stderr.
struct FailureCase {
  const char* name;
  const char* setup;
  const char* errorText;    // part of stderr
  bool reachesServer;       // whether a connection was made
  const char* firstResult;  // the first recipient's line, "" when none is printed
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SendFailureTest : public SendTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SendFailureTest, FailsWithStatusOne) {
  const FailureCase& c = GetParam();
  const std::string setup = c.setup;
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  std::string file = FaxTiff("fax.tif");
  if (setup == "server down") {
    const int port = intake_test::FreeUdpPort();  // nothing listens on its TCP twin either
    UseGateway("127.0.0.1:" + std::to_string(port));
  } else if (setup == "login refused") {
    Store(account::kPasswordSection, account::kPasswordKey, account::EncodePassword("wrong"));
  } else if (setup == "missing") {
    file = Path("nothing.tif");
  } else if (setup == "folder") {
    file = root_;
  } else if (setup == "text") {
    file = Path("notes.txt");
    cli_test::WriteBytes(file, "Dear Bob,\nplease find attached nothing.\n");
  } else if (setup == "no account") {
    Store(account::kUserSection, account::kUserKey, "");
  } else if (setup == "conversion fails") {
    file = Path("letter.ps");
    cli_test::WriteBytes(file, cli_test::PostScriptPage());
    UseGateway(server.Address(), "[converters]\ngs=" + Path("no-gs/gs") + "\n");
  }
  const CliRun run = Run({"send", "-t", "0101,0102", file});
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run;
  EXPECT_EQ(server.Connections() > 0, c.reachesServer) << run;
  EXPECT_TRUE(server.Messages().empty());
  const std::vector<std::string> lines = Lines(run.out);
  if (std::string(c.firstResult).empty()) {
    EXPECT_TRUE(lines.empty()) << run;
  } else {
    ASSERT_EQ(lines.size(), 3u) << run;
    EXPECT_EQ(Fields(lines[0])[1], c.firstResult);
    EXPECT_EQ(Fields(lines[1])[1], "not-attempted");
    EXPECT_EQ(lines[2], "提交传真失败！");
  }
  // One reason, one line, in the program's language, naming no temporary folder.
  const std::vector<std::string> reasons = Lines(run.err);
  ASSERT_EQ(reasons.size(), 1u) << run;
  EXPECT_EQ(reasons[0].rfind("varnel-fax send: ", 0), 0u) << run;
  EXPECT_EQ(run.err.find(TempParent()), std::string::npos) << run;
  // The password is never printed.
  EXPECT_EQ(run.err.find(cli_test::kPassword), std::string::npos);
  EXPECT_EQ(run.out.find(cli_test::kPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendFailureTest,
    ::testing::Values(
        FailureCase{"ServerDown", "server down", "发送到 0101 失败：", false, "refused"},
        FailureCase{"LoginRefused", "login refused", "发送到 0101 失败：", true, "refused"},
        FailureCase{"MissingFile", "missing", "nothing.tif", false, ""},
        FailureCase{"NotARegularFile", "folder", "不是普通文件", false, ""},
        FailureCase{"NotAFaxImageOrDocument", "text", "不是图像、PostScript、PDF 或传真 TIFF",
                    false, ""},
        FailureCase{"NoAccount", "no account", "请先设置账号，再发送", false, ""},
        FailureCase{"ConversionFails", "conversion fails", "gs", false, ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A number written with "+" goes only through a gateway that takes such numbers: otherwise the
// command says so, naming the setting, before anything is converted or mailed.
// A page of a fax TIFF as grey pixels, for comparing pages exactly.
QImage FaxPage(const std::string& path, int index) {
  sending::TiffPage page;
  std::string error;
  EXPECT_TRUE(sending::ReadTiffPage(path, index, page, error)) << error;
  return page.image.convertToFormat(QImage::Format_Grayscale8);
}

// --cover: the fax that arrives begins with the cover (the recipient, the sender's [cover]
// lines, -s and -m on it) and goes on with the document's pages unchanged; a logo file that is
// missing is left out, said on stderr, and the fax still goes.
TEST_F(SendTest, CoverPutsTheCoverPageFirst) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address(), "[cover]\ncompany=瓦内尔贸易\nphone=010-8888 1234\nlogo=gone.png\n");
  const std::string file = FaxTiff("ready.tif");
  const std::string dayBefore = sending::CoverDateToday();
  const CliRun run = Run({"send", "--cover", "-t", "010-1234-5678", "-s", "报价单 Quotation", "-m",
                          "请查收附件中的报价单，谢谢！", file});
  const std::string dayAfter = sending::CoverDateToday();
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(Fields(Lines(run.out)[0]), (std::vector<std::string>{"01012345678", "accepted", "1"}));
  EXPECT_NE(run.err.find("gone.png"), std::string::npos) << run;

  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "01012345678");
  const StoredMailPart& fax = mails[0].parts.back();
  EXPECT_EQ(fax.fileName, "ready.tif");
  const std::string received = Path("received.tif");
  cli_test::WriteBytes(received, fax.bytes);
  ASSERT_EQ(sending::TiffPageCount(received), 2);  // the cover and the one page
  EXPECT_EQ(FaxPage(received, 1), FaxPage(file, 0));

  if (dayBefore != dayAfter) GTEST_SKIP() << "the date changed while sending";
  sending::CoverPage expected = sending::CoverFromSettings(cli_test::kUser, "报价单 Quotation",
                                                           "请查收附件中的报价单，谢谢！");
  expected.recipientNumber = "01012345678";
  expected.pageCount = 2;
  const QImage cover = FaxPage(received, 0);
  expected.width = cover.width();
  expected.height = cover.height();
  std::string note;
  const cv::Mat drawn = sending::RenderCoverPage(expected, &note);
  ASSERT_FALSE(drawn.empty()) << note;
  EXPECT_EQ(cover, QImage(drawn.data, drawn.cols, drawn.rows, static_cast<qsizetype>(drawn.step),
                          QImage::Format_Grayscale8));
}

TEST_F(SendTest, InternationalNumbersNeedTheirSetting) {
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  const std::string file = FaxTiff("fax.tif");
  const CliRun off = Run({"send", "-t", "0101,+4930123456", file});
  EXPECT_EQ(off.exitCode, 1) << off;
  EXPECT_EQ(off.out, "");
  EXPECT_EQ(
      Lines(off.err),
      std::vector<std::string>{"varnel-fax send: 接收人无效：+4930123456（网关未开启以 + 开头的"
                               "国际号码，需设置 程序文件夹中 settings.ini 的 [gateway1] "
                               "international=1）"})
      << off;
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_FALSE(fs::exists(SendLogPath()));

  UseGateway(server.Address(), "international=1\n");
  const CliRun on = Run({"send", "-t", "+4930123456", file});
  ASSERT_EQ(on.exitCode, 0) << on;
  ASSERT_EQ(server.Messages().size(), 1u);
  EXPECT_EQ(server.Messages()[0].subject, "+4930123456");
}

TEST_F(SendTest, UnreadableFileFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  SmtpServer& server = Server();
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());
  const std::string file = FaxTiff("fax.tif");
  chmod(file.c_str(), 0);
  const CliRun run = Run({"send", "-t", "0101", file});
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(SendTest, AnotherAccountFile) {
  SmtpServer& server = Server({.user = "bob@varnel.example", .password = "bobs-secret"});
  START_SMTP_SERVER_OR_SKIP(server);
  UseGateway(server.Address());  // alice, whose login this server refuses
  // Bob's account file elsewhere: his name, password and his own gateway row.
  const std::string bobs = Path("bob/kevper.ini");
  fs::create_directories(Path("bob"));
  const std::string gateway = "@varnel.example";
  ASSERT_TRUE(platform::WriteProfileString(account::kUserSection, account::kUserKey,
                                           "bob@varnel.example", bobs));
  ASSERT_TRUE(platform::WriteProfileString(account::kPasswordSection, account::kPasswordKey,
                                           account::EncodePassword("bobs-secret"), bobs));
  ASSERT_TRUE(platform::WriteProfileString(gateway, account::kAddressKey, server.Address(), bobs));
  ASSERT_TRUE(platform::WriteProfileString(gateway, account::kEmailKey,
                                           "bobs-intake@varnel.example", bobs));

  const std::string file = FaxTiff("fax.tif");
  const CliRun run = Run({"send", "--account", bobs, "-t", "0101", file});
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].authUser, "bob@varnel.example");
  EXPECT_EQ(mails[0].toAddress, "bobs-intake@varnel.example");

  const CliRun missing = Run({"send", "--account", Path("nobody.ini"), "-t", "0101", file});
  EXPECT_EQ(missing.exitCode, 1) << missing;
  EXPECT_NE(missing.err.find("nobody.ini"), std::string::npos) << missing;
  EXPECT_FALSE(fs::exists(Path("nobody.ini")));  // never created
}

}  // namespace
