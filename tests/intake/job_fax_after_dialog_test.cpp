// What a print job's send dialog says and what becomes of the job's fax (J.tiff) once the
// dialog is done: the real listener, gs and tiff2pdf, and a real SMTP server on the loopback.
// Also the title read from the job's PostScript header and the pruning of kept faxes.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "intake/job_leftovers.h"
#include "intake/job_title.h"
#include "intake/listener_fixture.h"
#include "platform/gbk.h"

namespace {

using intake_test::Exists;
using intake_test::PostScript;

// How the dialog ends, and whether the fax stays afterwards.
struct EndCase {
  const char* name;
  int answer;           // 1 发送, 0 取消
  bool gatewayAccepts;  // false: the gateway's port is closed, so the send fails
  bool kept;
  const char* message;  // the closing message box, "" for none
};

class JobFaxEndTest : public ListenerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(JobFaxEndTest, TheFaxIsRemovedOnceTheDialogIsDoneAndKeptOnlyWhenSendingFailed) {
  const EndCase& c = GetParam();
  SmtpServer& server = Server();
  if (c.gatewayAccepts) {
    START_SMTP_SERVER_OR_SKIP(server);
    UseGateway(server.Address());
  } else {
    UseGateway("127.0.0.1:" + std::to_string(intake_test::FreeUdpPort()));
  }
  reply_ = {"01012345678", "", ""};
  answer_ = c.answer;
  StartListener();
  const std::string job = Job("job7.ps", PostScript(1));
  ASSERT_TRUE(Announce(job));
  ASSERT_TRUE(WaitForDatagrams(1));

  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_TRUE(offers[0].fax.opened) << "the dialog was offered the whole fax";
  EXPECT_EQ(Exists(job + ".tiff"), c.kept);
  for (const char* gone : {"", ".tif", ".pdf"}) EXPECT_FALSE(Exists(job + gone)) << gone;
  EXPECT_EQ(messages_.Texts(),
            *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  if (c.gatewayAccepts && c.answer == 1) {
    const std::vector<StoredMail> mails = server.Messages();
    ASSERT_EQ(mails.size(), 1u);
    ASSERT_EQ(mails[0].parts.size(), 1u);
    EXPECT_EQ(mails[0].parts[0].bytes, offers[0].faxBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, JobFaxEndTest,
                         ::testing::Values(EndCase{"Sent", 1, true, false, "提交传真成功！"},
                                           EndCase{"Cancelled", 0, true, false, ""},
                                           EndCase{"Failed", 1, false, true, "提交传真失败！"}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return info.param.name;
                         });

TEST_F(ListenerTest, TheDialogSaysWhichJobItSendsWithItsTitleFileAndPages) {
  struct Case {
    std::string name;
    std::string title;  // the %%Title line written into the job, "" for none
    int pages;
    std::string about;
  };
  const Case cases[] = {
      {"job7.ps", "%%Title: (Quarterly report \\(draft\\))\n", 2,
       "打印任务“Quarterly report (draft)”：job7.ps，共 2 页"},
      {"job8.ps", "", 1, "打印任务：job8.ps，共 1 页"},
  };
  StartListener();
  int done = 0;
  for (const Case& c : cases) {
    std::string ps = PostScript(c.pages);
    ps.insert(ps.find('\n') + 1, c.title);
    ASSERT_TRUE(Announce(Job(c.name, ps)));
    ASSERT_TRUE(WaitForDatagrams(++done));
  }
  const std::vector<Offer> offers = Offers();
  ASSERT_EQ(offers.size(), std::size(cases));
  for (size_t i = 0; i < offers.size(); ++i) {
    EXPECT_EQ(offers[i].about, cases[i].about);
    EXPECT_EQ(offers[i].fax.pages, cases[i].pages);
  }
}

class JobTitleTest : public IntakeTest {};

TEST_F(JobTitleTest, TheTitleComesFromThePostScriptHeaderOnly) {
  struct Case {
    const char* what;
    std::string content;
    std::string title;
  };
  const std::string gbkTitle = platform::Utf8ToGbk("季度报告");
  const Case cases[] = {
      {"bare text", "%!PS-Adobe-3.0\n%%Title: Letter to Anna\n%%EndComments\n", "Letter to Anna"},
      {"string with escapes", "%!PS\r\n%%Title: (a \\(b\\) \\\\ c\\050d)\r\n", "a (b) \\ c(d"},
      {"UTF-8", "%!PS\n%%Title: (季度报告.docx)\n", "季度报告.docx"},
      {"GBK", "%!PS\n%%Title: (" + gbkTitle + ")\n", "季度报告"},
      {"control characters", "%!PS\n%%Title: (one\\ntwo\\t\\033three)\n", "one two three"},
      {"after the header", "%!PS\n%%EndComments\n%%Title: (late)\n", ""},
      {"no title", "%!PS\n%%Pages: 1\n", ""},
      {"PDF", "%PDF-1.4\n%%Title: (not PostScript)\n", ""},
      {"long", "%!PS\n%%Title: " + std::string(300, 'x') + "\n", std::string(100, 'x') + "…"},
  };
  for (const Case& c : cases) {
    const std::string path = Job("job1.ps", c.content);
    EXPECT_EQ(intake::ReadJobTitle(path), c.title) << c.what;
  }
  EXPECT_EQ(intake::ReadJobTitle(spool_ + "/missing.ps"), "");
  // A link is not followed.
  const std::string target = Job("target.ps", "%!PS\n%%Title: (secret)\n");
  const std::string link = spool_ + "/link.ps";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(intake::ReadJobTitle(link), "");
}

class KeptFaxTest : public IntakeTest {
 protected:
  // A file in the spool folder last changed `days` ago.
  std::string Aged(const std::string& name, double days) {
    const std::string path = Job(name, "II*");
    const std::time_t when = now_ - static_cast<std::time_t>(days * 24 * 3600);
    utimbuf times{when, when};
    EXPECT_EQ(utime(path.c_str(), &times), 0);
    return path;
  }
  const std::time_t now_ = std::time(nullptr);
};

TEST_F(KeptFaxTest, OnlyJobFaxesOlderThanAWeekArePruned) {
  struct Case {
    const char* name;
    double days;
    bool removed;
  };
  const Case cases[] = {
      {"job1-20250101T080000.ps.tiff", 8, true},
      {"job2.pdf.tiff", 30, true},
      {"job3-20250101T080000.ps.tiff", 6.5, false},  // still within the week
      {"job4-20250101T080000.ps", 30, false},        // a job waiting to be sent
      {"job5-20250101T080000.ps.tif", 30, false},    // a failed conversion's leftover
      {"notes.tiff", 30, false},                     // not named like a job's fax
      {"job6 copy.ps.tiff", 30, false},
  };
  for (const Case& c : cases) Aged(c.name, c.days);
  // A link named like a kept fax is not followed, and neither it nor its target is removed.
  const std::string target = dir_.filePath("elsewhere.tiff").toStdString();
  intake_test::WriteBytes(target, "II*");
  const std::string link = spool_ + "/job9.ps.tiff";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

  EXPECT_EQ(intake::PruneKeptJobFaxes(spool_, now_), 2);
  for (const Case& c : cases) EXPECT_EQ(Exists(spool_ + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(Exists(link));
  EXPECT_TRUE(Exists(target));
  EXPECT_EQ(intake::PruneKeptJobFaxes(spool_ + "/none", now_), 0);
}

TEST_F(ListenerTest, AJobPrunesTheOldFaxesKeptBesideIt) {
  StartListener();
  const std::string old = spool_ + "/job1.ps.tiff";
  intake_test::WriteBytes(old, "II*");
  const std::time_t when = std::time(nullptr) - 10 * 24 * 3600;
  utimbuf times{when, when};
  ASSERT_EQ(utime(old.c_str(), &times), 0);
  ASSERT_TRUE(Announce(Job("job2.ps", PostScript(1))));
  ASSERT_TRUE(WaitForDatagrams(1));
  EXPECT_FALSE(Exists(old));
}

}  // namespace
