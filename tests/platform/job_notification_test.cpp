// The job notification both ways: encoding a job path as the fax printer and varnel-fax notify
// send it, reading a received datagram (the stop request with its token, job paths in UTF-16LE
// with or without their terminator).
#include "platform/job_notification.h"

#include <gtest/gtest.h>

#include "platform/utf16.h"

namespace {

// The raw bytes of a job datagram, also those the encoder would refuse (too long, or without
// the terminator) as another sender may send them.
std::string Datagram(const std::string& path, bool terminator = true) {
  std::string bytes;
  EXPECT_TRUE(platform::Utf8ToUtf16Le(path, bytes));
  if (terminator) bytes += std::string(2, '\0');
  return bytes;
}

using Kind = platform::Notification::Kind;

const platform::StopToken kToken = platform::MakeStopToken();

platform::Notification Read(const std::string& bytes) {
  return platform::ReadNotification(bytes.data(), bytes.size(), kToken);
}

TEST(JobNotification, OnlyTheStopRequestWithThisListenersTokenStopsIt) {
  const std::string request = platform::StopRequest(kToken);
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
                                 platform::StopRequest(platform::MakeStopToken())};
  for (const std::string& bytes : refused) EXPECT_EQ(Read(bytes).kind, Kind::BadStop);
  // Garbage right after "BYE" is no stop request, and neither is a path in UTF-16.
  const std::string others[] = {"BYEXYZ", "BY", "bye", Datagram("BYE"), ""};
  for (const std::string& bytes : others) {
    const Kind kind = Read(bytes).kind;
    EXPECT_TRUE(kind == Kind::Job || kind == Kind::BadText) << bytes;
  }
}

TEST(JobNotification, EachTokenIsFresh) {
  EXPECT_NE(platform::MakeStopToken(), platform::MakeStopToken());
}

TEST(JobNotification, ThePathEndsAtItsTerminatorOrWithTheDatagram) {
  const std::string path199 = "/" + std::string(198, 'p');
  struct Case {
    std::string bytes;
    std::string path;
  };
  const Case cases[] = {
      {Datagram("/var/spool/job7.ps"), "/var/spool/job7.ps"},
      {Datagram("/var/spool/job7.ps") + "junk after", "/var/spool/job7.ps"},
      {Datagram("/var/spool/job7.ps", false), "/var/spool/job7.ps"},
      {Datagram("/spool/中文 文件.ps"), "/spool/中文 文件.ps"},
      {Datagram("/a.ps", false) + "x", "/a.ps"},  // half a letter at the end is dropped
      {Datagram(path199), path199},               // 400 bytes: the longest whole path
      {Datagram(path199 + "q", false), path199 + "q"},
      {Datagram(""), ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::Notification note = Read(c.bytes);
    EXPECT_EQ(note.kind, Kind::Job);
    EXPECT_EQ(note.path, c.path);
  }
  // "BYEXYZ" read as UTF-16 is three letters that name no file.
  EXPECT_EQ(Read("BYEXYZ").kind, Kind::Job);
  EXPECT_EQ(Read("BYEXYZ").path.size(), 9u);
}

TEST(JobNotification, APathThatIsNotWholeUtf16IsNoPath) {
  std::string bytes = Datagram("/a", false);
  bytes += std::string("\x3D\xD8", 2);  // a high surrogate without its partner
  bytes += Datagram("b.ps");
  EXPECT_EQ(Read(bytes).kind, Kind::BadText);
  EXPECT_EQ(Read(bytes).path, "");
}

// What the senders encode, the listener reads back as the same path, up to the longest path a
// datagram holds whole (199 UTF-16 units, so 198 plus a letter outside the basic plane is too
// long); longer paths and text that is not UTF-8 are refused by the encoder, not cut.
TEST(JobNotification, EncodedPathsReadBackWholeUpToTheLimit) {
  using Problem = platform::EncodeProblem;
  const std::string longest = "/" + std::string(198, 'p');
  struct Case {
    std::string path;
    Problem problem;
  };
  const Case cases[] = {
      {"/var/spool/job7.ps", Problem::None},
      {"/spool/中文 文件.ps", Problem::None},
      {"/spool/\xF0\x9F\x93\xA0.ps", Problem::None},  // a surrogate pair
      {"", Problem::None},
      {longest, Problem::None},
      {"/" + std::string(197, 'p') + "\xF0\x9F\x93\xA0", Problem::TooLong},
      {longest + "q", Problem::TooLong},
      {"/bad\xFF.ps", Problem::NotUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string datagram = "untouched";
    ASSERT_EQ(platform::EncodeJobNotification(c.path, datagram), c.problem);
    if (c.problem != Problem::None) {
      EXPECT_EQ(datagram, "untouched");
      continue;
    }
    EXPECT_LE(datagram.size(), platform::kMaxNotificationBytes);
    const platform::Notification read = Read(datagram);
    EXPECT_EQ(read.kind, Kind::Job);
    EXPECT_EQ(read.path, c.path);
  }
  std::string datagram;
  ASSERT_EQ(platform::EncodeJobNotification(longest, datagram), Problem::None);
  EXPECT_EQ(datagram.size(), platform::kMaxNotificationBytes);
}

}  // namespace
