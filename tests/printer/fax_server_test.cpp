// The office fax server end to end: two private cupsds on loopback, a "desktop" one whose
// queue forwards over IPP (set up by install-printer --client) to a "server" one whose queue
// has the device varnel:/send (install-printer --server), and aiosmtpd as the gateway. Jobs
// are printed with lp on the desktop (or sent straight to the server over IPP, as a hostile
// client would); the server's job states, the gateway's messages and the server's send log
// are checked. Skipped, saying why, where cupsd cannot be started (no cupsd, not root).
#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "intake/document_convert.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "printer/backend_fixture.h"
#include "sending/office_queue.h"
#include "sending/submit_fax.h"
#include "sending/tiff_pages.h"
#include "support/cups_server.h"
#include "support/scoped_env.h"
#include "support/smtp_server.h"

namespace {

constexpr const char* kQueue = "OfficeFax";
constexpr const char* kIntake = "intake@varnel.example";

int PortOf(const PrivateCups& cups) {
  const std::string address = cups.Address();
  return std::stoi(address.substr(address.rfind(':') + 1));
}

struct Job {
  int id = 0;
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  std::string message;  // job-printer-state-message
  std::string user;
};

std::string Text(ipp_attribute_t* a) {
  const char* text = ippGetString(a, 0, nullptr);
  return text ? text : "";
}

bool Finished(const Job& job) { return job.state >= IPP_JSTATE_CANCELED; }

// Every job of `queue` on `cups` (of all its queues for ""), asked over IPP.
std::vector<Job> Jobs(const PrivateCups& cups, const std::string& queue = kQueue) {
  std::vector<Job> jobs;
  http_t* http = httpConnect2("127.0.0.1", PortOf(cups), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                              30000, nullptr);
  if (!http) return jobs;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  const std::string uri = "ipp://" + cups.Address() + (queue.empty() ? "/" : "/printers/" + queue);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  static const char* const kAttributes[] = {"job-id", "job-state", "job-printer-state-message",
                                            "job-originating-user-name"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr,
                kAttributes);
  ipp_t* response = cupsDoRequest(http, request, "/");
  Job job;
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
    const char* name = ippGetName(a);
    if (!name) {  // the separator between two jobs
      if (job.id) jobs.push_back(job);
      job = Job{};
      continue;
    }
    const std::string n = name;
    if (n == "job-id") job.id = ippGetInteger(a, 0);
    if (n == "job-state") job.state = static_cast<ipp_jstate_t>(ippGetInteger(a, 0));
    if (n == "job-printer-state-message") job.message = Text(a);
    if (n == "job-originating-user-name") job.user = Text(a);
  }
  if (job.id) jobs.push_back(job);
  ippDelete(response);
  httpClose(http);
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
  return jobs;
}

// The jobs of `cups` once `count` of them have finished (at most `seconds`: a deadline for
// failures, not a timing check).
std::vector<Job> WaitForFinishedJobs(const PrivateCups& cups, size_t count, int seconds = 240,
                                     const std::string& queue = kQueue) {
  std::vector<Job> jobs;
  for (int i = 0; i < seconds * 5; ++i) {
    jobs = Jobs(cups, queue);
    if (static_cast<size_t>(std::count_if(jobs.begin(), jobs.end(), Finished)) >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return jobs;
}

// Prints `file` straight to the server's queue over IPP with `options`, as any client may.
int PrintToServer(const PrivateCups& cups, const std::string& file,
                  const std::vector<std::pair<std::string, std::string>>& options) {
  http_t* http = httpConnect2("127.0.0.1", PortOf(cups), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                              30000, nullptr);
  if (!http) return 0;
  cups_option_t* list = nullptr;
  int count = 0;
  for (const auto& [name, value] : options) {
    count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
  }
  // libcups looks the queue up on the server CUPS_SERVER names.
  const std::string previous = std::getenv("CUPS_SERVER") ? std::getenv("CUPS_SERVER") : "";
  setenv("CUPS_SERVER", cups.Address().c_str(), 1);
  cupsSetServer(nullptr);
  const int id = cupsPrintFile2(http, kQueue, file.c_str(), "letter", count, list);
  setenv("CUPS_SERVER", previous.c_str(), 1);
  cupsSetServer(nullptr);
  if (id <= 0) ADD_FAILURE() << "cannot print to the server: " << cupsLastErrorString();
  cupsFreeOptions(count, list);
  httpClose(http);
  return id;
}

struct LogRow {
  std::string recipient, result, source, jobUser, jobHost, jobId;
};

std::vector<LogRow> ReadLog(const std::string& path) {
  std::vector<LogRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT recipient, result, source, job_user, job_host, job_id "
                           "FROM sends ORDER BY id",
                           -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        LogRow row;
        std::string* fields[] = {&row.recipient, &row.result,  &row.source,
                                 &row.jobUser,   &row.jobHost, &row.jobId};
        for (int i = 0; i < 6; ++i) {
          const unsigned char* text = sqlite3_column_text(s, i);
          *fields[i] = text ? reinterpret_cast<const char*>(text) : "";
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(s);
  }
  sqlite3_close_v2(db);
  return rows;
}

class FaxServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the fax server's backend runs as root under cupsd";
    lp_ = getpwnam("lp");
    if (!lp_) GTEST_SKIP() << "no user lp for the server's backend";
    ASSERT_TRUE(base_.isValid());
    chmod(Base().c_str(), 0755);
    std::filesystem::create_directories(Etc());
    std::filesystem::create_directories(Base() + "/data");
    ASSERT_EQ(chown((Base() + "/data").c_str(), lp_->pw_uid, lp_->pw_gid), 0);
    chmod((Base() + "/data").c_str(), 0700);

    gateway_ = std::make_unique<SmtpServer>(Base() + "/mail");
    START_SMTP_SERVER_OR_SKIP(*gateway_);
    WriteServerSettings(gateway_->Address());
    WriteAccount(0600);

    CupsServerOptions server;
    server.backend = backend_test::kBackend;
    server.backendScheme = "varnel";
    server.backendEnvironment = {{"VARNEL_PROGRAM_FOLDER", Etc()}};
    server.extraConfig = "JobRetryInterval 1\nJobRetryLimit 20\n";
    server_ = std::make_unique<PrivateCups>(server);
    if (!server_->Running()) GTEST_SKIP() << "no private cupsd for the server: " << server_->Why();
    desktop_ = std::make_unique<PrivateCups>(CupsServerOptions{});
    if (!desktop_->Running())
      GTEST_SKIP() << "no private cupsd for the desktop: " << desktop_->Why();

    std::string output;
    ASSERT_TRUE(RunScript(*server_, {"--server"}, output)) << output;
    EXPECT_NE(output.find("lpadmin -p OfficeFax"), std::string::npos) << output;
    EXPECT_NE(output.find("device varnel:/send"), std::string::npos) << output;
    ASSERT_TRUE(RunScript(*desktop_, {"--client", server_->Address()}, output)) << output;
    EXPECT_NE(output.find("ipp://" + server_->Address() + "/printers/OfficeFax?waitjob=false"),
              std::string::npos)
        << output;
    letter_ = Base() + "/letter.ps";
    backend_test::WriteBytes(letter_, backend_test::PostScript());
  }

  std::string Base() const { return base_.path().toStdString(); }
  std::string Etc() const { return Base() + "/etc"; }
  std::string AccountPath() const { return Etc() + "/account.ini"; }
  std::string LogPath() const { return Base() + "/data/varnel/sent.db"; }

  void WriteServerSettings(const std::string& gateway, bool withAccount = true) {
    backend_test::WriteBytes(Etc() + "/settings.ini",
                             "[gateway1]\ndomain=@varnel.example\nserver=" + gateway +
                                 "\nmailbox=" + kIntake + "\n[smtp]\nconnect_timeout=5\n" +
                                 "transfer_timeout=30\n[server]\n" +
                                 (withAccount ? "account=" + AccountPath() + "\n" : "") +
                                 "data_home=" + Base() + "/data\nuser=lp\n");
  }

  // The server's account file, owned by lp with `mode`; its gateway row names `gateway`.
  void WriteAccount(mode_t mode, const std::string& gateway = "") {
    const std::string path = AccountPath();
    std::filesystem::remove(path);
    const std::string server = gateway.empty() ? gateway_->Address() : gateway;
    ASSERT_TRUE(platform::WriteProfileString(account::kUserSection, account::kUserKey,
                                             "office@varnel.example", path));
    ASSERT_TRUE(platform::WriteProfileString(account::kPasswordSection, account::kPasswordKey,
                                             account::EncodePassword(kSecret), path));
    ASSERT_TRUE(
        platform::WriteProfileString("@varnel.example", account::kAddressKey, server, path));
    ASSERT_TRUE(platform::WriteProfileString("@varnel.example", account::kEmailKey, kIntake, path));
    ASSERT_EQ(chown(path.c_str(), lp_->pw_uid, lp_->pw_gid), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  bool RunScript(PrivateCups& cups, const std::vector<std::string>& arguments,
                 std::string& output) {
    std::vector<std::string> all{VARNEL_SOURCE_DIR "/scripts/install-printer"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string out, err;
    const bool ok = cups.Run("/bin/bash", all, &out, &err);
    output = out + err + (ok ? "" : cups.Why());
    return ok;
  }

  // lp on the desktop as `user` with `options` ("-o" each), to `queue`.
  bool Print(const std::string& user, const std::vector<std::string>& options,
             const std::string& queue = kQueue) {
    std::vector<std::string> arguments{"-d", queue, "-U", user};
    for (const std::string& option : options) arguments.insert(arguments.end(), {"-o", option});
    arguments.push_back(letter_);
    return desktop_->Run("/usr/bin/lp", arguments);
  }

  std::string Logs() const {
    return "server error_log:\n" + server_->ErrorLog() + "\ndesktop error_log:\n" +
           desktop_->ErrorLog();
  }

  static constexpr const char* kSecret = "pw-Qx7!office-secret";
  QTemporaryDir base_;
  const passwd* lp_ = nullptr;
  std::unique_ptr<SmtpServer> gateway_;
  std::unique_ptr<PrivateCups> server_, desktop_;
  std::string letter_;
};

// Printed to a class of two server queues (as an office with two fax servers would), every job
// arrives once, with its recipient and the user who printed it in the log.
TEST_F(FaxServerTest, TwentyJobsPrintedOnTheDesktopArriveAsFaxes) {
  std::string output;
  ASSERT_TRUE(RunScript(*server_, {"--server", "--queue", "OfficeFax2"}, output)) << output;
  ASSERT_TRUE(
      RunScript(*desktop_, {"--client", server_->Address(), "--queue", "OfficeFax2"}, output))
      << output;
  for (const char* member : {"OfficeFax", "OfficeFax2"}) {
    ASSERT_TRUE(desktop_->Run("/usr/sbin/lpadmin", {"-p", member, "-c", "OfficeFaxes"}))
        << desktop_->Why();
  }
  ASSERT_TRUE(desktop_->Run("/usr/sbin/cupsenable", {"OfficeFaxes"})) << desktop_->Why();
  ASSERT_TRUE(desktop_->Run("/usr/sbin/cupsaccept", {"OfficeFaxes"})) << desktop_->Why();

  std::map<std::string, std::string> userOf;  // fax number -> who printed it
  for (int i = 0; i < 20; ++i) {
    const std::string number = "01012340" + std::to_string(10 + i);
    const std::string user = i % 2 ? "alice" : "bob";
    userOf[number] = user;
    ASSERT_TRUE(Print(user, {"fax-to=" + number}, "OfficeFaxes")) << desktop_->Why();
  }
  const std::vector<Job> jobs = WaitForFinishedJobs(*server_, 20, 240, "");
  ASSERT_EQ(jobs.size(), 20u) << Logs();
  for (const Job& job : jobs) {
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << job.id << ": " << job.message << "\n" << Logs();
    EXPECT_EQ(job.message, "已提交 1/1");
  }

  const std::vector<StoredMail> mails = gateway_->Messages();
  ASSERT_EQ(mails.size(), 20u);
  std::map<std::string, int> faxed;
  for (const StoredMail& mail : mails) {
    ++faxed[mail.subject];
    EXPECT_EQ(mail.toAddress, kIntake);
    EXPECT_EQ(mail.fromAddress, "office@varnel.example");
    ASSERT_FALSE(mail.parts.empty());
    EXPECT_EQ(mail.parts.back().bytes.substr(0, 2), "II") << "the attachment is a TIFF";
    EXPECT_EQ(mail.raw.find(kSecret), std::string::npos);
  }
  for (const auto& [number, user] : userOf) EXPECT_EQ(faxed[number], 1) << number;

  const std::vector<LogRow> rows = ReadLog(LogPath());
  ASSERT_EQ(rows.size(), 20u);
  for (const LogRow& row : rows) {
    EXPECT_EQ(row.result, "accepted") << row.recipient;
    EXPECT_EQ(row.source, "print-job");
    EXPECT_EQ(row.jobUser, userOf[row.recipient]) << row.recipient;
    EXPECT_FALSE(row.jobHost.empty());
    EXPECT_FALSE(row.jobId.empty());
  }
  // The desktop's jobs end as well, and the secret appears in no log of either server.
  const std::vector<Job> desktopJobs = WaitForFinishedJobs(*desktop_, 20, 240, "");
  EXPECT_EQ(std::count_if(desktopJobs.begin(), desktopJobs.end(),
                          [](const Job& j) { return j.state == IPP_JSTATE_COMPLETED; }),
            20);
  EXPECT_EQ(Logs().find(kSecret), std::string::npos);
}

// The gateway is down at the first try: CUPS holds the job and tries again; once the gateway
// is up, every recipient gets the fax once.
TEST_F(FaxServerTest, AJobWhoseGatewayIsDownIsTriedAgainAndCompletes) {
  const int port = cups_detail::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  WriteServerSettings(address);
  WriteAccount(0600, address);
  ASSERT_TRUE(Print("alice", {"fax-to=0101234567,bob@example.test", "fax-subject='季度 报告'",
                              "fax-message=请查收"}));
  // The first try fails for want of a connection; the job waits for its next try.
  bool retried = false;
  for (int i = 0; i < 300 && !retried; ++i) {
    retried = server_->ErrorLog().find("稍后重试") != std::string::npos;
    if (!retried) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(retried) << Logs();
  SmtpServerOptions options;
  options.port = port;
  SmtpServer late(Base() + "/late-mail", options);
  START_SMTP_SERVER_OR_SKIP(late);

  const std::vector<Job> jobs = WaitForFinishedJobs(*server_, 1);
  ASSERT_EQ(jobs.size(), 1u) << Logs();
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED) << jobs[0].message << "\n" << Logs();
  const std::vector<StoredMail> mails = late.Messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].subject, "0101234567");
  EXPECT_EQ(mails[1].toAddress, "bob@example.test");
  EXPECT_EQ(mails[1].subject, "季度 报告");
  const std::vector<LogRow> rows = ReadLog(LogPath());
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const LogRow& r) { return r.result == "accepted"; }),
            2);
}

// A recipient refused with 550 ends the job aborted, its reason the job's message; the
// recipients before it keep their fax and are not sent again.
TEST_F(FaxServerTest, ARefusalAbortsTheJobWithItsReason) {
  SmtpServerOptions options;
  options.refuseRecipient = "nobody@example.test";
  SmtpServer refusing(Base() + "/refusing-mail", options);
  START_SMTP_SERVER_OR_SKIP(refusing);
  WriteServerSettings(refusing.Address());
  WriteAccount(0600, refusing.Address());
  ASSERT_TRUE(Print("alice", {"fax-to=0101234567,nobody@example.test,0107654321"}));
  const std::vector<Job> jobs = WaitForFinishedJobs(*server_, 1);
  ASSERT_EQ(jobs.size(), 1u) << Logs();
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_ABORTED) << Logs();
  EXPECT_NE(jobs[0].message.find("已提交 1/3"), std::string::npos) << jobs[0].message;
  EXPECT_NE(jobs[0].message.find("nobody@example.test"), std::string::npos) << jobs[0].message;
  EXPECT_NE(jobs[0].message.find("550"), std::string::npos) << jobs[0].message;
  EXPECT_EQ(refusing.Messages().size(), 1u);
}

// Jobs the server refuses before converting or sending anything: the reason is the job's
// message, no message reaches the gateway and the send log stays empty. They come straight
// over IPP, with values lp itself would not pass on.
TEST_F(FaxServerTest, JobsWithoutRecipientsOrWithHostileOptionsAreRefused) {
  std::string many;
  for (int i = 0; i < 60; ++i) many += (many.empty() ? "" : ",") + std::to_string(1000 + i);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> options;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no fax-to", {{"fax-subject", "x"}}, "没有收件人"},
      {"an empty fax-to", {{"fax-to", " , "}}, "没有收件人"},
      {"too many recipients", {{"fax-to", many}}, "收件人太多"},
      {"a very long message",
       {{"fax-to", "0101"}, {"fax-message", std::string(5000, 'm')}},
       "fax-message 太长"},
      {"a recipient that is none", {{"fax-to", "0101,<script>"}}, "接收人无效"},
      {"a mistyped option", {{"fax-to", "0101"}, {"fax-subjcet", "x"}}, "未知的选项 fax-subjcet"},
      {"a cover flag that is no yes or no",
       {{"fax-to", "0101"}, {"fax-cover", "maybe"}},
       "fax-cover"},
  };
  for (const Case& c : cases) ASSERT_GT(PrintToServer(*server_, letter_, c.options), 0) << c.what;
  const std::vector<Job> jobs = WaitForFinishedJobs(*server_, cases.size());
  ASSERT_EQ(jobs.size(), cases.size()) << Logs();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(jobs[i].state, IPP_JSTATE_ABORTED);
    EXPECT_NE(jobs[i].message.find(cases[i].reason), std::string::npos) << jobs[i].message;
    EXPECT_EQ(jobs[i].message.find('\n'), std::string::npos);
  }

  EXPECT_TRUE(gateway_->Messages().empty());
  EXPECT_TRUE(ReadLog(LogPath()).empty());
}

// CUPS itself turns a line break in an option into a blank on its way to the backend (which
// would refuse it: fax_job_options_test): a subject cannot add a header to the mail.
TEST_F(FaxServerTest, ALineBreakInAnOptionNeverBecomesAMailHeader) {
  ASSERT_GT(PrintToServer(
                *server_, letter_,
                {{"fax-to", "bob@example.test"}, {"fax-subject", "a\r\nBcc: eve@example.test"}}),
            0);
  const std::vector<Job> jobs = WaitForFinishedJobs(*server_, 1);
  ASSERT_EQ(jobs.size(), 1u) << Logs();
  const std::vector<StoredMail> mails = gateway_->Messages();
  if (jobs[0].state == IPP_JSTATE_ABORTED) {
    EXPECT_NE(jobs[0].message.find("控制字符"), std::string::npos) << jobs[0].message;
    EXPECT_TRUE(mails.empty());
    return;
  }
  ASSERT_EQ(mails.size(), 1u) << jobs[0].message;
  EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"bob@example.test"});
  EXPECT_EQ(mails[0].subject.find('\n'), std::string::npos) << mails[0].subject;
  EXPECT_EQ(mails[0].raw.find("\nBcc:"), std::string::npos);
}

// fax-cover=true: the fax arrives with the server's cover page before the document's pages.
TEST_F(FaxServerTest, ACoverPageGoesBeforeTheFaxWhenTheJobAsks) {
  ASSERT_GT(PrintToServer(*server_, letter_, {{"fax-to", "0101234567"}}), 0);
  ASSERT_GT(
      PrintToServer(*server_, letter_,
                    {{"fax-to", "0101234567"}, {"fax-cover", "true"}, {"fax-subject", "报价"}}),
      0);
  const std::vector<Job> jobs = WaitForFinishedJobs(*server_, 2);
  ASSERT_EQ(jobs.size(), 2u) << Logs();
  for (const Job& job : jobs) EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << job.message;
  const std::vector<StoredMail> mails = gateway_->Messages();
  ASSERT_EQ(mails.size(), 2u) << Logs();
  std::vector<int> pages;
  for (const StoredMail& mail : mails) {
    const std::string received = Base() + "/received.tif";
    std::ofstream(received, std::ios::binary) << mail.parts.back().bytes;
    pages.push_back(sending::TiffPageCount(received));
  }
  std::sort(pages.begin(), pages.end());
  ASSERT_GT(pages[0], 0);
  EXPECT_EQ(pages[1], pages[0] + 1);
}

// Without a usable account every job is refused with what to configure; nothing is sent and
// nothing is left for an editor in a job folder.
TEST_F(FaxServerTest, WithoutAUsableAccountEveryJobIsRefused) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no account configured", [&] { WriteServerSettings(gateway_->Address(), false); },
       "account="},
      {"an account file others can read",
       [&] {
         WriteServerSettings(gateway_->Address());
         WriteAccount(0644);
       },
       "chmod 600"},
      {"an account file that is missing", [&] { std::filesystem::remove(AccountPath()); },
       "无法读取传真服务器的账号文件"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    cases[i].prepare();
    ASSERT_TRUE(Print("alice", {"fax-to=0101234567"}));
    const std::vector<Job> jobs = WaitForFinishedJobs(*server_, i + 1);
    ASSERT_EQ(jobs.size(), i + 1) << Logs();
    EXPECT_EQ(jobs[i].state, IPP_JSTATE_ABORTED);
    EXPECT_NE(jobs[i].message.find(cases[i].reason), std::string::npos) << jobs[i].message;
  }
  EXPECT_TRUE(gateway_->Messages().empty());
  for (const std::string& file : backend_test::FilesUnder(Base())) {
    EXPECT_EQ(file.find("/jobs/"), std::string::npos) << file;
  }
  EXPECT_EQ(Logs().find(kSecret), std::string::npos);
}

// The editor's way out through the server: the rendered fax printed to the desktop's queue
// goes to the server's queue it forwards to, and the job is followed there to its end, so a
// refusal shows as a failure with its reason (CUPS's forwarding would report it completed).
TEST_F(FaxServerTest, TheEditorsFaxGoesThroughTheServerAndIsFollowedToItsEnd) {
  const std::string work = Base() + "/render";
  std::filesystem::create_directories(work);
  const intake::ConvertResult fax = intake::ConvertDocument(letter_, work, {});
  ASSERT_TRUE(fax.ok) << fax.error;
  setenv("CUPS_SERVER", desktop_->Address().c_str(), 1);
  cupsSetServer(nullptr);

  struct Case {
    const char* what;
    std::string recipients;
    sending::QueueJobState end;
    const char* message;
  };
  const Case cases[] = {
      {"accepted", "0101234567,bob@example.test", sending::QueueJobState::Completed, "已提交 2/2"},
      {"refused", "0101234567,nobody@example.test", sending::QueueJobState::Aborted, "550"},
  };
  SmtpServerOptions refusing;
  refusing.refuseRecipient = "nobody@example.test";
  SmtpServer gateway(Base() + "/editor-mail", refusing);
  START_SMTP_SERVER_OR_SKIP(gateway);
  WriteServerSettings(gateway.Address());
  WriteAccount(0600, gateway.Address());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const sending::QueueJob job = sending::SubmitToQueue(
        kQueue, fax.tiffPath, "letter.ps.tiff", {c.recipients, "报告", "请查收", false}, error);
    ASSERT_NE(job.id, 0) << error;
    EXPECT_EQ(job.server, server_->Address());
    std::vector<sending::QueueJobState> seen;
    const sending::QueueJobStatus end = sending::FollowQueueJob(
        job, [&](const sending::QueueJobStatus& status) { seen.push_back(status.state); }, nullptr,
        100);
    EXPECT_EQ(end.state, c.end) << end.message << "\n" << Logs();
    EXPECT_NE(end.message.find(c.message), std::string::npos) << end.message;
    EXPECT_FALSE(seen.empty());
  }
  EXPECT_EQ(gateway.Messages().size(), 3u);
  std::string error;
  EXPECT_EQ(
      sending::SubmitToQueue(kQueue, fax.tiffPath, "x", {"0101", "a\nb", "", false}, error).id, 0);
  EXPECT_NE(error.find("控制字符"), std::string::npos) << error;
}

// A desk with no gateway account of its own, in an office whose settings name the fax server's
// queue: the editor's submission offers the server, and the fax goes out through it with the
// server's account. Sending directly instead says what the account lacks and mails nothing.
TEST_F(FaxServerTest, ADeskWithoutAnAccountSendsThroughTheServer) {
  const std::string work = Base() + "/render";
  std::filesystem::create_directories(work);
  const intake::ConvertResult fax = intake::ConvertDocument(letter_, work, {});
  ASSERT_TRUE(fax.ok) << fax.error;
  const std::string desk = Base() + "/desk";
  std::filesystem::create_directories(desk);
  backend_test::WriteBytes(desk + "/settings.ini", std::string("[server]\nqueue=") + kQueue + "\n");
  ScopedEnv folder("VARNEL_PROGRAM_FOLDER", desk.c_str());
  ScopedEnv cups("CUPS_SERVER", desktop_->Address().c_str());
  cupsSetServer(nullptr);
  platform::ReloadSettings();

  for (const bool viaServer : {true, false}) {
    SCOPED_TRACE(viaServer ? "through the server" : "directly");
    sending::SendDialogTexts offered;
    sending::SubmitContext context;
    context.showMessages = false;
    context.officeQueue = &sending::kOfficeQueue;
    context.accountProblem = "请先设置账号，再发送";
    context.ui.dialog = [&](sending::SendDialogTexts& texts, const std::string&) {
      offered = texts;
      texts.recipients = "0101234567";
      texts.viaServer = viaServer;
      return 1;
    };
    context.ui.progress = [](int, int, const std::string&) {};
    const account::Account none;
    const sending::SubmitSummary summary = sending::SubmitFax(none, "", fax.tiffPath, context);
    EXPECT_EQ(offered.serverQueue, kQueue);
    EXPECT_TRUE(offered.viaServer);
    if (viaServer) {
      EXPECT_EQ(summary.result, sending::SubmitResult::Sent) << summary.message << "\n" << Logs();
      EXPECT_NE(summary.message.find("已提交 1/1"), std::string::npos) << summary.message;
    } else {
      EXPECT_EQ(summary.result, sending::SubmitResult::Failed);
      EXPECT_EQ(summary.message, "请先设置账号，再发送");
    }
  }
  EXPECT_EQ(gateway_->Messages().size(), 1u);
  platform::ReloadSettings();
}

}  // namespace
