// What the listener does with datagrams and paths it must not act on, and with converters that
// fail or hang: a message (or, for a path with a double quote, silence), nothing deleted that
// was not a converted job, and the listener goes on with the next notification.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>

#include "intake/listener_fixture.h"

namespace {

using intake_test::Exists;
using intake_test::PostScript;
using intake_test::ReadBytes;
using namespace std::chrono_literals;

class BadInputTest : public ListenerTest {
 protected:
  // Sends `bytes`, then a good job; returns once both were dealt with. The good job's dialog
  // proves the listener went on.
  void SendThenAGoodJob(const std::string& bytes) {
    const std::string good = Job("good.ps", PostScript(1));
    ASSERT_TRUE(Send(bytes));
    ASSERT_TRUE(Announce(good));
    ASSERT_TRUE(WaitForDatagrams(2));
    const std::vector<Offer> offers = Offers();
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].attachment, good + ".tiff");
  }

  // Exactly one message, caption `caption`, no owner; returns its text.
  std::string OnlyMessage(const std::string& caption = "错误") {
    const std::vector<platform::MessageRequest> boxes = Boxes();
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.empty()) return "";
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_FALSE(boxes[0].owned);
    return boxes[0].text;
  }
};

struct DatagramCase {
  const char* name;
  std::string bytes;
  const char* message;
};

void PrintTo(const DatagramCase& c, std::ostream* out) { *out << c.name; }

class BadDatagramTest : public BadInputTest, public ::testing::WithParamInterface<DatagramCase> {};

TEST_P(BadDatagramTest, IsReportedAndTheListenerGoesOn) {
  StartListener();
  SendThenAGoodJob(GetParam().bytes);
  EXPECT_EQ(OnlyMessage(GetParam().message[0] == 'r' ? "Error" : "错误"), GetParam().message);
}

std::string Garbage(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>('/' + i % 40);
  return bytes;
}

// What the listener makes of a datagram's bytes as a path, for the message that names it.
std::string AsPath(const std::string& bytes) {
  std::string path;
  platform::Utf16LeToUtf8(bytes, path);
  return path;
}

// A file in `spool` with `content`; returns its path.
std::string MakeFile(const std::string& spool, const std::string& name,
                     const std::string& content) {
  intake_test::WriteBytes(spool + "/" + name, content);
  return spool + "/" + name;
}

const std::string kEmptyPath = "拒绝处理打印任务：（空路径）\n原因：通知中没有文件路径";
const std::string kTooLong = "recvfrom failed! Error: " + std::to_string(EMSGSIZE);
constexpr const char* kNoToken = "拒绝处理停止请求：请求中没有本程序的口令";
const std::string kByeGarbage = "拒绝处理打印任务：" + AsPath("BYEXYZ") + "\n原因：不是绝对路径";

INSTANTIATE_TEST_SUITE_P(
    Datagrams, BadDatagramTest,
    ::testing::Values(
        DatagramCase{"Empty", "", kEmptyPath.c_str()},
        DatagramCase{"OnlyTheTerminator", std::string(2, '\0'), kEmptyPath.c_str()},
        // 400 bytes are a whole path without terminator; one byte more is too long.
        DatagramCase{"JustOverTheLimit",
                     intake_test::Notification("/" + std::string(199, 'x'), false) + "x",
                     kTooLong.c_str()},
        DatagramCase{"FarTooLong", Garbage(4000), kTooLong.c_str()},
        DatagramCase{"ByeThenGarbage", "BYEXYZ", kByeGarbage.c_str()},
        // Any local user can send "BYE": only the token this listener made stops it.
        DatagramCase{"StopRequestWithoutToken", std::string("BYE") + std::string(257, '\0'),
                     kNoToken},
        DatagramCase{"ByeZeroAndGarbage", std::string("BYE\0and then some", 17), kNoToken},
        DatagramCase{"AnotherListenersToken", platform::StopRequest(platform::MakeStopToken()),
                     kNoToken},
        DatagramCase{
            "BrokenUtf16", std::string("/\0\x3D\xD8x\0", 6),
            "拒绝处理打印任务：（无法读取的路径）\n原因：通知中的路径不是有效的 UTF-16 文本"}),
    [](const ::testing::TestParamInfo<DatagramCase>& info) {
      return std::string(info.param.name);
    });

struct PathCase {
  const char* name;
  // Makes the files in the spool folder (or not) and returns the path to announce.
  std::function<std::string(const std::string& spool)> make;
  const char* reason;  // "" for a path that is ignored without a message
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class BadPathTest : public BadInputTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(BadPathTest, IsLeftUntouched) {
  if (std::string(GetParam().name) == "OtherOwner" && geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  StartListener();
  const std::string path = GetParam().make(spool_);
  // Everything in the spool folder before, byte for byte (the good job comes after).
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(spool_)) {
    before[entry.path().string()] = entry.is_symlink()
                                        ? "link:" + std::filesystem::read_symlink(entry).string()
                                    : entry.is_regular_file() ? ReadBytes(entry.path().string())
                                                              : "folder";
  }
  SendThenAGoodJob(intake_test::Notification(path));
  for (const auto& [file, content] : before) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(Exists(file));
    if (content.rfind("link:", 0) == 0) {
      EXPECT_EQ("link:" + std::filesystem::read_symlink(file).string(), content);
    } else if (content != "folder") {
      EXPECT_EQ(ReadBytes(file), content);
    }
  }
  EXPECT_FALSE(Exists(path + ".tif"));
  EXPECT_FALSE(Exists(path + ".tiff"));
  const std::string reason = GetParam().reason;
  if (reason.empty()) {
    EXPECT_TRUE(messages_.Texts().empty());
  } else {
    EXPECT_EQ(OnlyMessage(), "拒绝处理打印任务：" + path + "\n原因：" + reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BadPathTest,
    ::testing::Values(PathCase{"Missing",
                               [](const std::string& spool) { return spool + "/gone.ps"; },
                               "文件不存在"},
                      PathCase{"Folder",
                               [](const std::string& spool) {
                                 std::filesystem::create_directories(spool + "/folder.ps");
                                 return spool + "/folder.ps";
                               },
                               "不是普通文件"},
                      PathCase{"Symlink",
                               [](const std::string& spool) {
                                 const std::string target =
                                     MakeFile(spool, "target.ps", PostScript(1));
                                 symlink(target.c_str(), (spool + "/link.ps").c_str());
                                 return spool + "/link.ps";
                               },
                               "是符号链接"},
                      PathCase{"OtherOwner",
                               [](const std::string& spool) {
                                 const std::string path =
                                     MakeFile(spool, "nobody.ps", PostScript(1));
                                 const passwd* nobody = getpwnam("nobody");
                                 if (nobody) chown(path.c_str(), nobody->pw_uid, nobody->pw_gid);
                                 return path;
                               },
                               "文件不属于当前用户"},
                      PathCase{"TextFile",
                               [](const std::string& spool) {
                                 return MakeFile(spool, "notes.ps", "Dear printer,\nplease.\n");
                               },
                               "不是 PostScript 或 PDF 文件"},
                      PathCase{"Relative",
                               [](const std::string& spool) {
                                 MakeFile(spool, "relative.ps", PostScript(1));
                                 return std::string("spool/relative.ps");
                               },
                               "不是绝对路径"},
                      PathCase{"DoubleQuote",
                               [](const std::string& spool) {
                                 return MakeFile(spool, "say \"hi\".ps", PostScript(1));
                               },
                               ""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(BadInputTest, APostScriptFileThatGsCannotRenderStaysWithAMessage) {
  StartListener();
  const std::string job = Job("broken.ps", "%!PS\nnosuchoperator\nshowpage\n");
  SendThenAGoodJob(intake_test::Notification(job));
  EXPECT_EQ(ReadBytes(job), "%!PS\nnosuchoperator\nshowpage\n");
  EXPECT_FALSE(Exists(job + ".tif"));
  const std::string text = OnlyMessage();
  EXPECT_EQ(text.rfind("打印任务转换失败：" + job + "\n步骤：打印文件转高分辨率 TIFF（gs）\n", 0),
            0u)
      << text;
  EXPECT_NE(text.find("任务文件保留在：" + job), std::string::npos) << text;
}

TEST_F(BadInputTest, AHangingConverterIsStoppedAndTheListenerGoesOn) {
  // A gs that hangs on the job named "hang.ps" and is the real one otherwise.
  const std::string script = spool_ + "/gs-hangs";
  intake_test::WriteScript(script, "case \"$*\" in *hang.ps) sleep 60;; esac\nexec gs \"$@\"\n");
  UseSettings("[converters]\ngs=" + script + "\n");
  // Short, yet long enough for the real gs on a busy machine: the good job's steps run under the
  // same limit.
  StartListener(8s);
  const std::string job = Job("hang.ps", PostScript(1));
  SendThenAGoodJob(intake_test::Notification(job));
  EXPECT_EQ(ReadBytes(job), PostScript(1));
  EXPECT_FALSE(Exists(job + ".tif"));
  const std::string text = OnlyMessage();
  EXPECT_NE(text.find("打印任务转换失败：" + job), std::string::npos) << text;
  EXPECT_NE(text.find("转换程序超过 8 秒未结束，已停止"), std::string::npos) << text;
}

TEST_F(BadInputTest, EndingTheProgramStopsARunningConverterAndKeepsTheJob) {
  const std::string script = spool_ + "/gs-slow";
  intake_test::WriteScript(script, "echo started > \"$0.started\"\nsleep 60\n");
  UseSettings("[converters]\ngs=" + script + "\n");
  StartListener();
  const std::string job = Job("job.ps", PostScript(1));
  ASSERT_TRUE(Announce(job));
  for (int i = 0; i < 3000 && !Exists(script + ".started"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(Exists(script + ".started"));
  intake::EndJobListener();  // returns once the thread ended, without waiting out the sleep
  EXPECT_EQ(Count(ended_), 1);
  EXPECT_EQ(ReadBytes(job), PostScript(1));
  EXPECT_TRUE(Offers().empty());
  EXPECT_TRUE(messages_.Texts().empty()) << "nobody is left to read it";
}

}  // namespace
