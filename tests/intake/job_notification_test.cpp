// Reading a received datagram: the stop request with its token, and job paths in UTF-16LE with or
// without their terminator.
#include "intake/job_notification.h"

#include <gtest/gtest.h>

#include "intake/intake_fixture.h"

namespace {

using intake::ReadNotification;
using intake_test::Notification;
using Kind = intake::Notification::Kind;

const intake::StopToken kToken = intake::MakeStopToken();

intake::Notification Read(const std::string& bytes) {
  return ReadNotification(bytes.data(), bytes.size(), kToken);
}

TEST(JobNotification, OnlyTheStopRequestWithThisListenersTokenStopsIt) {
  const std::string request = intake::StopRequest(kToken);
  ASSERT_EQ(request.size(), 260u);
  EXPECT_EQ(request.substr(0, 4), std::string("BYE\0", 4));
  EXPECT_EQ(request.substr(4, 16), std::string(kToken.begin(), kToken.end()));
  EXPECT_EQ(request.find_first_not_of('\0', 20), std::string::npos);
  EXPECT_EQ(Read(request).kind, Kind::Stop);

  // "BYE" as a zero-terminated string, without this token: refused, whoever sent it.
  std::string wrongByte = request;
  wrongByte[19] = static_cast<char>(wrongByte[19] ^ 1);
  const std::string refused[] = {"BYE",
                                 std::string("BYE\0", 4) + std::string(256, '\0'),
                                 std::string("BYE\0garbage after", 17),
                                 request.substr(0, 19),
                                 wrongByte,
                                 intake::StopRequest(intake::MakeStopToken())};
  for (const std::string& bytes : refused) EXPECT_EQ(Read(bytes).kind, Kind::BadStop);
  // Garbage right after "BYE" is no stop request, and neither is a path in UTF-16.
  const std::string others[] = {"BYEXYZ", "BY", "bye", Notification("BYE"), ""};
  for (const std::string& bytes : others) {
    const Kind kind = Read(bytes).kind;
    EXPECT_TRUE(kind == Kind::Job || kind == Kind::BadText) << bytes;
  }
}

TEST(JobNotification, EachTokenIsFresh) {
  EXPECT_NE(intake::MakeStopToken(), intake::MakeStopToken());
}

TEST(JobNotification, ThePathEndsAtItsTerminatorOrWithTheDatagram) {
  const std::string path199 = "/" + std::string(198, 'p');
  struct Case {
    std::string bytes;
    std::string path;
  };
  const Case cases[] = {
      {Notification("/var/spool/job7.ps"), "/var/spool/job7.ps"},
      {Notification("/var/spool/job7.ps") + "junk after", "/var/spool/job7.ps"},
      {Notification("/var/spool/job7.ps", false), "/var/spool/job7.ps"},
      {Notification("/spool/中文 文件.ps"), "/spool/中文 文件.ps"},
      {Notification("/a.ps", false) + "x", "/a.ps"},  // half a letter at the end is dropped
      {Notification(path199), path199},               // 400 bytes: the longest whole path
      {Notification(path199 + "q", false), path199 + "q"},
      {Notification(""), ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    intake::Notification note = Read(c.bytes);
    EXPECT_EQ(note.kind, Kind::Job);
    EXPECT_EQ(note.path, c.path);
  }
  // "BYEXYZ" read as UTF-16 is three letters that name no file.
  EXPECT_EQ(Read("BYEXYZ").kind, Kind::Job);
  EXPECT_EQ(Read("BYEXYZ").path.size(), 9u);
}

TEST(JobNotification, APathThatIsNotWholeUtf16IsNoPath) {
  std::string bytes = Notification("/a", false);
  bytes += std::string("\x3D\xD8", 2);  // a high surrogate without its partner
  bytes += Notification("b.ps");
  EXPECT_EQ(Read(bytes).kind, Kind::BadText);
  EXPECT_EQ(Read(bytes).path, "");
}

}  // namespace
