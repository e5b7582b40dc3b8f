// CMySmtp against a real SMTP server on loopback; what arrived is read back with Python's MIME
// parser (support/smtp_server.py).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/smtp/cmysmtp.h"
#include "support/program_folder_test.h"
#include "support/smtp_server.h"

namespace {

// Serves as both login name and sender address, so its domain is also the one the Message-ID check
// expects.
constexpr const char* kUser = "alice@varnel.example";
// Failure checks search the error text for this string, so it must be something no ordinary
// message would contain by chance.
constexpr const char* kPassword = "pw-7Qx!z-secret";

// The same size and seed give the same bytes on each call, so a test can build the expected
// content again instead of keeping it.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // Keeps the low eight bits, so any byte value can occur, NUL, CR and LF among them; the
  // attachment has to come through the transfer encoding unchanged.
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// A loopback port that nothing listens on (bound, read and released).
int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which asks the system to pick a free one; getsockname then reads
  // back which it was.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Splits at CRLF only. A lone CR or LF stays inside its line, where the caller can find it.
// "a\r\nb\r\n" gives "a" and "b" with no empty entry at the end, and empty input gives no lines.
std::vector<std::string> Lines(const std::string& raw) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t end = raw.find("\r\n", pos);
    // Text after the last CRLF still counts as a line; pos then moves past the end of the string
    // and the loop stops.
    if (end == std::string::npos) end = raw.size();
    lines.push_back(raw.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// Certificates are made once per suite and shared through the static members, while each test gets
// a temporary folder of its own for attachments and stored mail. Tests start a server on
// MailFolder(), set up a client and compare what the server stored with what was sent.
class SmtpClientTest : public ::testing::Test {
 protected:
  // The result is kept rather than asserted, so tests that need no certificates run even when none
  // could be made. GoogleTest calls this again for the parameterised suite derived from this
  // fixture, which gets new objects after the first suite's were deleted.
  static void SetUpTestSuite() {
    certificateDir_ = new QTemporaryDir();
    certificates_ = new TestCertificates();
    certificateResult_ =
        MakeTestCertificates(certificateDir_->filePath("certs").toStdString(), *certificates_);
  }
  // Deleting the QTemporaryDir also removes the certificate files from disk, so this has to wait
  // until the suite's last test is over.
  static void TearDownTestSuite() {
    delete certificates_;
    delete certificateDir_;
  }

  // A fatal failure in SetUp keeps the test body from running, so no test works with a folder that
  // could not be created.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string MailFolder() const { return dir_.filePath("mail").toStdString(); }

  // Binary mode keeps the bytes as given, and writing to a name used before replaces that file.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Loopback options with short time-outs; plain authentication unless told otherwise.
  static platform::SmtpOptions Options(bool allowPlainAuth = true) {
    // With allowPlainAuth false the client must refuse a server that offers no STARTTLS. Tests
    // that wait for a time-out lower the two limits themselves.
    platform::SmtpOptions options;
    options.allowPlainAuth = allowPlainAuth;
    options.connectTimeoutSeconds = 5;
    options.transferTimeoutSeconds = 30;
    return options;
  }

  // The sequence the submission uses for one fax-number recipient.
  static void Prepare(platform::CMySmtp& smtp, const std::string& server,
                      const std::string& attachment, const std::string& password = kPassword) {
    // Sets no text, which is why these messages arrive with the attachment as their only part.
    // Options are left to the caller. Recipient, subject and attachment do not outlast a
    // successful Send, so this runs again before each further message.
    smtp.SetServer(server);
    smtp.SetTo("intake@varnel.example", "intake");
    smtp.SetUser(kUser);
    smtp.SetPassword(password);
    smtp.SetSubject("01012345678");
    smtp.SetFrom(kUser, "alice");
    smtp.AddAttach(attachment);
  }

  // Send failed with a reason that does not show the password, and nothing was delivered.
  void ExpectFailure(platform::CMySmtp& smtp, const SmtpServer* server) {
    // Pass a null server when the test runs none; the check for stored mail is then left out. Only
    // kPassword is searched for, so a test that logs in with another password has to look for that
    // one itself.
    EXPECT_NE(smtp.Send(), 0);
    EXPECT_FALSE(smtp.LastError().empty());
    EXPECT_EQ(smtp.LastError().find(kPassword), std::string::npos) << smtp.LastError();
    if (server) {
      EXPECT_TRUE(server->Messages().empty());
    }
  }

  void SkipWithoutCertificates() {
    // Keeps two outcomes apart: a machine that cannot make certificates gives a skip, whereas an
    // attempt that went wrong is a failure. Both show the recorded reason.
    if (certificateResult_.unavailable) GTEST_SKIP() << certificateResult_.why;
    ASSERT_TRUE(certificateResult_.started) << certificateResult_.why;
  }

  // Pointers, so that the objects are made and deleted by the suite's set-up and tear-down and not
  // during static initialisation.
  static QTemporaryDir* certificateDir_;
  static TestCertificates* certificates_;
  static StartResult certificateResult_;
  // GoogleTest makes a new fixture object for each test, so this folder and all in it go away when
  // the test ends.
  QTemporaryDir dir_;
};

QTemporaryDir* SmtpClientTest::certificateDir_ = nullptr;
TestCertificates* SmtpClientTest::certificates_ = nullptr;
StartResult SmtpClientTest::certificateResult_;

// Takes one message with non-ASCII sender name, subject and text plus a binary attachment through
// the whole path, then compares each decoded field with what was set.
TEST_F(SmtpClientTest, DeliversAMessageThatAMailReaderDecodes) {
  SmtpServer server(MailFolder(), {.user = kUser, .password = kPassword});
  START_SMTP_SERVER_OR_SKIP(server);
  const std::string fax = RandomBytes(50000, 1);
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  smtp.SetServer(server.Address());
  smtp.SetUser(kUser);
  smtp.SetPassword(kPassword);
  smtp.SetFrom(kUser, "爱丽丝");
  smtp.SetTo("bob@example.org", "bob");
  smtp.SetSubject("月度报表 2025");
  // Mixes a bare LF with a CRLF on purpose. The stored text must have CRLF in both places, so the
  // first is converted and the second is not doubled.
  smtp.SetText("第一行\n第二行\r\nthird line");
  smtp.AddAttach(WriteFile("output.tif", fax));
  ASSERT_EQ(smtp.Send(), 0) << smtp.LastError();

  const std::vector<StoredMail> mails = server.Messages();
  // Has to be fatal, because the next line takes the first element.
  ASSERT_EQ(mails.size(), 1u);
  const StoredMail& mail = mails[0];
  EXPECT_TRUE(mail.defects.empty());
  EXPECT_EQ(mail.fromName, "爱丽丝");
  EXPECT_EQ(mail.fromAddress, kUser);
  EXPECT_EQ(mail.toName, "bob");
  EXPECT_EQ(mail.toAddress, "bob@example.org");
  EXPECT_EQ(mail.subject, "月度报表 2025");
  EXPECT_FALSE(mail.date.empty());
  EXPECT_EQ(mail.messageId.front(), '<');
  // The part after the @ comes from the sender's address, not from the name of the machine that
  // sends.
  EXPECT_NE(mail.messageId.find("@varnel.example>"), std::string::npos) << mail.messageId;
  EXPECT_EQ(mail.mimeVersion, "1.0");
  EXPECT_EQ(mail.contentType, "multipart/mixed");
  ASSERT_EQ(mail.parts.size(), 2u);
  EXPECT_EQ(mail.parts[0].contentType, "text/plain");
  EXPECT_EQ(mail.parts[0].charset, "utf-8");
  EXPECT_EQ(mail.parts[0].text, "第一行\r\n第二行\r\nthird line");
  EXPECT_EQ(mail.parts[1].contentType, "image/tiff");
  EXPECT_EQ(mail.parts[1].disposition, "attachment");
  EXPECT_EQ(mail.parts[1].fileName, "output.tif");
  EXPECT_EQ(mail.parts[1].transferEncoding, "base64");
  EXPECT_EQ(mail.parts[1].bytes, fax);
  EXPECT_EQ(mail.mailFrom, kUser);
  EXPECT_EQ(mail.rcptTos, std::vector<std::string>{"bob@example.org"});
  EXPECT_EQ(mail.authUser, kUser);

  // CRLF lines only, none longer than a mail line should be.
  EXPECT_EQ(mail.raw.find('\n'), mail.raw.find("\r\n") + 1);
  for (const std::string& line : Lines(mail.raw)) {
    // Lines has already removed each CRLF pair, so a CR or LF found here stands alone.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // The limit of 78 counts the characters without the CRLF.
    EXPECT_LE(line.size(), 78u) << line;
  }
}

// One client object sends all the messages in turn, so the test also shows that an attachment does
// not reappear in a later message: each mail must have exactly one part.
TEST_F(SmtpClientTest, AttachmentNamesAndTypesArriveAsWritten) {
  // Prepare always sets a user and password; this server takes whatever login it is given.
  SmtpServer server(MailFolder(), {.anyLogin = true});
  START_SMTP_SERVER_OR_SKIP(server);
  struct Case {
    std::string name;
    const char* type;
  };
  // Besides long and non-ASCII names, the rows cover an extension in capitals, a type with no
  // image mapping, and quotes and a backslash, which have a meaning of their own inside a quoted
  // parameter.
  const Case cases[] = {
      {"output.tif", "image/tiff"},
      {"传真 文件.TIFF", "image/tiff"},
      // Long enough that the name needs several parameter sections and encoded-words.
      {"二零二五年十二月十五日发给北京办公室的第三份传真文件副本（已签字盖章）.tiff", "image/tiff"},
      {"report.pdf", "application/octet-stream"},
      {"a \"quoted\" \\ name.tif", "image/tiff"},
  };
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Size and seed both depend on the index, so no two attachments are alike and a mix-up would
    // show. The comparison below makes the same bytes again from the same index.
    Prepare(smtp, server.Address(), WriteFile(cases[i].name, RandomBytes(3000 + i, i)));
    ASSERT_EQ(smtp.Send(), 0) << cases[i].name << ": " << smtp.LastError();
  }
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), std::size(cases));
  // Compares by index, so the stored mails must come back in the order they were sent.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(mails[i].defects.empty());
    ASSERT_EQ(mails[i].parts.size(), 1u);  // a fax-number message has no text part
    EXPECT_EQ(mails[i].parts[0].fileName, cases[i].name);
    EXPECT_EQ(mails[i].parts[0].contentType, cases[i].type);
    EXPECT_EQ(mails[i].parts[0].bytes, RandomBytes(3000 + i, i));
  }
}

// Covers both directions: header text must come back exactly as set, and line breaks inside it
// must not start a header of their own.
TEST_F(SmtpClientTest, HeaderTextsDecodeExactlyAndCannotAddHeaders) {
  SmtpServer server(MailFolder());
  START_SMTP_SERVER_OR_SKIP(server);
  struct Case {
    // What a mail reader should show. It differs from the input only where the input holds line
    // breaks.
    std::string subject, name;
    std::string expectedSubject, expectedName;
  };
  const std::string longChinese =
      "这是一个很长的主题，用来检查编码后的每一段都不会把一个汉字切成两半，"
      "并且折行以后仍然能被完整地解码出来。";
  // Text that already looks like an encoded-word must itself be encoded, or a reader would show
  // "foo" in its place. CR and LF each turn into one blank, so "x\r\nBcc:" becomes "x", two blanks
  // and "Bcc:". The run of 150 letters has no blank at which a line could be folded.
  const Case cases[] = {
      {"plain ascii", "bob", "plain ascii", "bob"},
      {longChinese, "张三丰", longChinese, "张三丰"},
      {"emoji 📠 fax", "Zoë O'Neil, Jr.", "emoji 📠 fax", "Zoë O'Neil, Jr."},
      {"=?UTF-8?B?Zm9v?= literal", "a \"b\"", "=?UTF-8?B?Zm9v?= literal", "a \"b\""},
      {"x\r\nBcc: evil@example.org", "n\r\nCc: evil@example.org", "x  Bcc: evil@example.org",
       "n  Cc: evil@example.org"},
      {std::string(150, 'a'), "", std::string(150, 'a'), ""},
  };
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  // No user or password is set here, so these messages go out without a login.
  for (const Case& c : cases) {
    smtp.SetServer(server.Address());
    smtp.SetFrom(kUser, "alice");
    smtp.SetTo("bob@example.org", c.name);
    smtp.SetSubject(c.subject);
    ASSERT_EQ(smtp.Send(), 0) << smtp.LastError();
  }
  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].expectedSubject);
    EXPECT_TRUE(mails[i].defects.empty());
    EXPECT_EQ(mails[i].subject, cases[i].expectedSubject);
    EXPECT_EQ(mails[i].toName, cases[i].expectedName);
    EXPECT_EQ(mails[i].rcptTos, std::vector<std::string>{"bob@example.org"});
    // "Bcc:" may well appear inside the subject; it is a header only at the start of a line, hence
    // the CRLF in the search.
    EXPECT_EQ(mails[i].raw.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(mails[i].raw.find("\r\nCc:"), std::string::npos);
  }
}

// Sends twice and then tries a third time with the same object, to pin down which settings last
// and which belong to one message only.
TEST_F(SmtpClientTest, FieldsDoNotCarryOverToTheNextMessage) {
  SmtpServer server(MailFolder());
  START_SMTP_SERVER_OR_SKIP(server);
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  Prepare(smtp, server.Address(), WriteFile("output.tif", "fax"));
  smtp.SetText("only for the first");
  ASSERT_EQ(smtp.Send(), 0) << smtp.LastError();

  // Only the recipient is set again. Subject, text and attachment of the first message must be
  // gone, as the checks on the second mail show.
  smtp.SetTo("carol@example.org", "carol");  // server, user and sender stay
  ASSERT_EQ(smtp.Send(), 0) << smtp.LastError();

  // Counted before the attempt, so that an unchanged number proves the missing recipient was
  // noticed without contacting the server.
  const int connections = server.Connections();
  EXPECT_NE(smtp.Send(), 0);  // no recipient set since the last message
  EXPECT_EQ(server.Connections(), connections);

  const std::vector<StoredMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].parts.size(), 2u);
  EXPECT_EQ(mails[1].toAddress, "carol@example.org");
  EXPECT_EQ(mails[1].fromAddress, kUser);
  EXPECT_EQ(mails[1].subject, "");
  // A message with neither text nor attachment still carries one part, an empty text/plain.
  ASSERT_EQ(mails[1].parts.size(), 1u);
  EXPECT_EQ(mails[1].parts[0].contentType, "text/plain");
  EXPECT_EQ(mails[1].parts[0].text, "");
}

TEST_F(SmtpClientTest, ServerThatIsNotListeningFails) {
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  // The attachment exists and the address is well formed, so the refused connection is what makes
  // Send fail.
  Prepare(smtp, "127.0.0.1:" + std::to_string(UnusedPort()), WriteFile("output.tif", "fax"));
  ExpectFailure(smtp, nullptr);
}

TEST_F(SmtpClientTest, RefusedLoginFailsWithoutShowingEitherPassword) {
  SmtpServer server(MailFolder(), {.user = kUser, .password = kPassword});
  START_SMTP_SERVER_OR_SKIP(server);
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  const std::string wrong = "wrong-pw-4411";
  Prepare(smtp, server.Address(), WriteFile("output.tif", "fax"), wrong);
  ExpectFailure(smtp, &server);
  // ExpectFailure looked for the server's password; the one the client really used needs its own
  // search.
  EXPECT_EQ(smtp.LastError().find(wrong), std::string::npos) << smtp.LastError();
  // Guards the index below. The recorded attempt shows that the failure came from the login and
  // not from an earlier step.
  ASSERT_FALSE(server.AuthAttempts().empty());
  EXPECT_NE(server.AuthAttempts()[0].find("refused"), std::string::npos);
}

TEST_F(SmtpClientTest, RefusedRecipientFails) {
  // Must be the address Prepare sends to, or the server would accept the message.
  SmtpServer server(MailFolder(), {.refuseRecipient = "intake@varnel.example"});
  START_SMTP_SERVER_OR_SKIP(server);
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  Prepare(smtp, server.Address(), WriteFile("output.tif", "fax"));
  ExpectFailure(smtp, &server);
  // The server's reply code has to reach the error text, so that a user can tell a refused
  // recipient from a connection problem.
  EXPECT_NE(smtp.LastError().find("550"), std::string::npos) << smtp.LastError();
}

TEST_F(SmtpClientTest, ConnectionDroppedInTheMiddleOfTheMessageFails) {
  SmtpServer server(MailFolder(), {.dropAfterDataBytes = 4000});
  START_SMTP_SERVER_OR_SKIP(server);
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  // 200000 bytes become 266668 base64 characters, far more than the 4000 after which the server
  // hangs up, so the break falls inside the message.
  Prepare(smtp, server.Address(), WriteFile("output.tif", RandomBytes(200000, 7)));
  ExpectFailure(smtp, &server);
}

TEST_F(SmtpClientTest, ServerThatNeverAnswersTimesOut) {
  SmtpServer server(MailFolder(), {.stall = true});
  START_SMTP_SERVER_OR_SKIP(server);
  platform::CMySmtp smtp;
  platform::SmtpOptions options = Options();
  // Shorter than the usual limits because this test has to sit the time-out out.
  options.connectTimeoutSeconds = 2;
  options.transferTimeoutSeconds = 2;
  smtp.SetOptions(options);
  Prepare(smtp, server.Address(), WriteFile("output.tif", "fax"));
  ExpectFailure(smtp, &server);
  // Exactly one connection: the client did reach the server, and it did not try again after the
  // time-out.
  EXPECT_EQ(server.Connections(), 1);
}

// A server that breaks off at some point of the conversation. Send ends within the transfer
// time-out (3 s here; a second wait on QUIT would take 6), and says whether the server may
// hold the message: only when the whole message went out and no answer came back.
struct BrokenServerCase {
  // Becomes part of the test's name, so only letters and digits will do.
  const char* name;
  SmtpServerOptions server;
  // Decides where a fault falls: the message has to be longer than the count of bytes at which the
  // server breaks off.
  size_t attachmentBytes;
  // What the client can know, as opposed to stored, which is what really happened on the server.
  bool outcomeUnknown;
  bool stored;  // the server kept the message (it arrived whole)
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const BrokenServerCase& broken, std::ostream* out) { *out << broken.name; }

class SmtpBrokenServerTest : public SmtpClientTest,
                             public ::testing::WithParamInterface<BrokenServerCase> {};

// Sends the same message twice, first to a refusing port and then to the faulty server, and takes
// the difference of the times as the length of the conversation.
TEST_P(SmtpBrokenServerTest, EndsWithinTheLimitAndTellsWhetherTheOutcomeIsUnknown) {
  const BrokenServerCase& broken = GetParam();
  SmtpServer server(MailFolder(), broken.server);
  START_SMTP_SERVER_OR_SKIP(server);
  platform::CMySmtp smtp;
  platform::SmtpOptions options = Options();
  options.connectTimeoutSeconds = 3;
  options.transferTimeoutSeconds = 3;
  smtp.SetOptions(options);
  const std::string fax = WriteFile("output.tif", RandomBytes(broken.attachmentBytes, 3));
  // Building the message comes before the conversation: timed apart with a port that refuses
  // the connection at once, so only the conversation counts against the limit.
  const auto Timed = [&smtp, &fax](const std::string& server) {
    Prepare(smtp, server, fax);
    // The clock starts after Prepare, so only Send is measured.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(smtp.Send(), 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // This run has to come first: OutcomeUnknown and LastError are read further down and must
  // describe the send to the faulty server.
  const double building = Timed("127.0.0.1:" + std::to_string(UnusedPort()));
  const double seconds = Timed(server.Address());
  // The server never answers again: without the 3-second limits the send would wait forever.
  // The bound leaves room for a loaded machine; it tells "ended" from "hung", not speed.
  EXPECT_LT(seconds - building, 15.0) << smtp.LastError();
  EXPECT_EQ(smtp.OutcomeUnknown(), broken.outcomeUnknown) << smtp.LastError();
  EXPECT_EQ(smtp.LastError().find(kPassword), std::string::npos) << smtp.LastError();
  // In the two cases after the final dot the mail is stored although Send failed. Sending again on
  // failure could deliver it twice, which is why the client has to report the outcome as unknown.
  EXPECT_EQ(server.Messages().size(), broken.stored ? 1u : 0u);
}

// In the first four cases the server never got the whole message or plainly refused it, so the
// outcome is known. Only silence or a hang-up after the final dot leaves it open. The 6'000'000
// bytes grow to 8'000'000 characters in base64, against the 20000 the server reads before it
// stalls.
INSTANTIATE_TEST_SUITE_P(
    Faults, SmtpBrokenServerTest,
    ::testing::Values(
        BrokenServerCase{"NeverAnswers", {.stall = true}, 1000, false, false},
        // Larger than what the socket buffers hold, so the client cannot hand over the end.
        BrokenServerCase{"StallsMidMessage", {.stallMidDataBytes = 20000}, 6'000'000, false, false},
        BrokenServerCase{"DropsMidMessage", {.dropAfterDataBytes = 4000}, 200000, false, false},
        BrokenServerCase{"RefusesTheMessage", {.refuseMessage = true}, 1000, false, false},
        BrokenServerCase{"StallsAfterTheFinalDot", {.stallAfterDot = true}, 1000, true, true},
        BrokenServerCase{"DropsAfterTheFinalDot", {.dropAfterDot = true}, 1000, true, true}),
    [](const ::testing::TestParamInfo<BrokenServerCase>& info) { return info.param.name; });

TEST_F(SmtpClientTest, AttachmentThatVanishedFailsBeforeConnecting) {
  SmtpServer server(MailFolder());
  START_SMTP_SERVER_OR_SKIP(server);
  platform::CMySmtp smtp;
  smtp.SetOptions(Options());
  const std::string path = WriteFile("output.tif", "fax");
  Prepare(smtp, server.Address(), path);
  // Removed after AddAttach and before Send: the client must notice at sending time that the file
  // is gone, and before it opens a connection.
  std::filesystem::remove(path);
  ExpectFailure(smtp, &server);
  EXPECT_EQ(server.Connections(), 0);
  // A folder is no attachment either.
  Prepare(smtp, server.Address(), dir_.path().toStdString());
  ExpectFailure(smtp, &server);
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(SmtpClientTest, ServerTextsThatAreNoServerFailBeforeConnecting) {
  // A good attachment, so that the server text is the only thing that can make Send fail.
  const std::string attachment = WriteFile("output.tif", "fax");
  // Ports outside 1 to 65535, a port with a trailing letter, a path, a user part, a blank, a
  // bracket left open and brackets around something that is no address.
  for (const char* server : {"", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:25x", "host/path",
                             "user@host", "a b", "[::1", "[nonsense]:25"}) {
    SCOPED_TRACE(server);
    // A new client for each text, so nothing set for one can affect the next.
    platform::CMySmtp smtp;
    smtp.SetOptions(Options());
    Prepare(smtp, server, attachment);
    ExpectFailure(smtp, nullptr);
  }
}

TEST_F(SmtpClientTest, StartTlsWithTheConfiguredCaDeliversOverTls) {
  SkipWithoutCertificates();
  SmtpServer server(MailFolder(), {.user = kUser,
                                   .password = kPassword,
                                   .certFile = certificates_->certFile,
                                   .keyFile = certificates_->keyFile,
                                   .requireTls = true});
  START_SMTP_SERVER_OR_SKIP(server);
  for (bool allowPlainAuth : {false, true}) {  // STARTTLS is used whenever it is offered
    platform::CMySmtp smtp;
    platform::SmtpOptions options = Options(allowPlainAuth);
    // The server's certificate comes from the test's own CA, so verification can succeed only when
    // that CA is named here.
    options.caFile = certificates_->caFile;
    smtp.SetOptions(options);
    Prepare(smtp, server.Address(), WriteFile("output.tif", "fax"));
    ASSERT_EQ(smtp.Send(), 0) << smtp.LastError();
  }
  const std::vector<StoredMail> mails = server.Messages();
  // One mail from each pass of the loop, so TLS and login are checked for both values of
  // allowPlainAuth.
  ASSERT_EQ(mails.size(), 2u);
  for (const StoredMail& mail : mails) {
    EXPECT_TRUE(mail.tls);
    EXPECT_EQ(mail.authUser, kUser);
  }
}

TEST_F(SmtpClientTest, CertificateThatDoesNotMatchIsRefusedBeforeLogin) {
  SkipWithoutCertificates();
  struct Case {
    const char* what;
    std::string cert, key, caFile;
  };
  // Each row has a single thing wrong. In the first the certificate is used with a CA that did not
  // sign it; in the second the CA is right but the certificate names another host.
  const Case cases[] = {
      {"unknown CA", certificates_->certFile, certificates_->keyFile, certificates_->otherCaFile},
      {"other host name", certificates_->wrongNameCertFile, certificates_->wrongNameKeyFile,
       certificates_->caFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's index is appended, giving folders ending in "-0" and "-1", so the two servers do
    // not share stored mail.
    SmtpServer server(MailFolder() + "-" + std::to_string(&c - cases),
                      {.user = kUser, .password = kPassword, .certFile = c.cert, .keyFile = c.key});
    START_SMTP_SERVER_OR_SKIP(server);
    for (bool allowPlainAuth : {false, true}) {  // also when plain login would be allowed
      platform::CMySmtp smtp;
      platform::SmtpOptions options = Options(allowPlainAuth);
      options.caFile = c.caFile;
      smtp.SetOptions(options);
      Prepare(smtp, server.Address(), WriteFile("output.tif", "fax"));
      ExpectFailure(smtp, &server);
    }
    // Checked after both passes: the certificate has to be judged before any login is tried, even
    // where a plain login would be allowed.
    EXPECT_TRUE(server.AuthAttempts().empty());
  }
}

TEST_F(SmtpClientTest, ServerWithoutStartTlsIsRefusedWhenTlsIsRequired) {
  SmtpServer server(MailFolder(), {.user = kUser, .password = kPassword, .noStartTls = true});
  START_SMTP_SERVER_OR_SKIP(server);
  platform::CMySmtp smtp;
  smtp.SetOptions(Options(false));
  Prepare(smtp, server.Address(), WriteFile("output.tif", "fax"));
  ExpectFailure(smtp, &server);
  // The client had to connect to learn that STARTTLS is not offered; it then gave up instead of
  // going on unencrypted.
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_TRUE(server.AuthAttempts().empty());  // the password never went out
}

using SmtpOptionsTest = ProgramFolderTest;

TEST_F(SmtpOptionsTest, SettingsAndGatewayRowsDecidePortTimeOutsAndPlainLogin) {
  // Port 2526 under [smtp] differs from the 2525 of the gateway row, so the checks below can tell
  // which of the two supplied defaultPort.
  WriteSettings(
      "[gateway1]\nserver=mail.varnel.example:2525\nplain_auth=1\n"
      "[gateway2]\nserver=mail2.varnel.example\n"
      "[smtp]\nport=2526\nca_file=/tmp/private-ca.pem\nconnect_timeout=7\n"
      "transfer_timeout=9\n");
  struct Case {
    const char* server;
    bool plain;
  };
  // Loopback hosts may use a plain login without any row. Others need a gateway row with
  // plain_auth=1 for the same host and port, in whatever letter case. Without a port the first
  // host does not match the row's 2525, and the second gateway has no plain_auth entry.
  const Case cases[] = {
      {"127.0.0.1:2525", true},
      {"127.5.6.7", true},
      {"[::1]:2525", true},
      {"localhost", true},
      {"mail.varnel.example:2525", true},
      {"MAIL.varnel.example:2525", true},
      {"mail.varnel.example", false},
      {"mail2.varnel.example", false},
      {"192.0.2.11", false},
      {"not a server", false},
  };
  for (const Case& c : cases) {
    // Even a text that is no server gets the configured port, CA file and time-outs; only the
    // plain login is denied.
    platform::SmtpOptions options = platform::SmtpOptionsForServer(c.server);
    EXPECT_EQ(options.allowPlainAuth, c.plain) << c.server;
    EXPECT_EQ(options.defaultPort, 2526);
    EXPECT_EQ(options.caFile, "/tmp/private-ca.pem");
    EXPECT_EQ(options.connectTimeoutSeconds, 7);
    EXPECT_EQ(options.transferTimeoutSeconds, 9);
  }
}

}  // namespace
