// The pieces of a mail that a reader cannot check for us: base64 vectors, encoded-words that
// never cut a letter, the date and zone, server texts.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <ctime>

#include "platform/smtp/mime_message.h"
#include "platform/smtp/server_address.h"

namespace {

// Lengths 0 to 6 go through each remainder of a division by three, and so through two, one and no
// padding characters.
TEST(SmtpMessageTest, Base64MatchesTheStandardVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : vectors) EXPECT_EQ(platform::Base64(in), out) << in;
  // The length is given because the last byte is NUL, which would otherwise end the string. The
  // bits of FF FE 00 split into 63, 63, 56 and 0, which are "/", "/", "4" and "A".
  EXPECT_EQ(platform::Base64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(SmtpMessageTest, Base64LinesAreCutAt76Columns) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i);
  const std::string lines = platform::Base64Lines(bytes);
  std::string joined;
  size_t pos = 0;
  int count = 0;
  while (pos < lines.size()) {
    size_t end = lines.find("\r\n", pos);
    // The last line must end in CRLF as well, not only the full ones.
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - pos, 76u);
    joined += lines.substr(pos, end - pos);
    pos = end + 2;
    ++count;
  }
  EXPECT_EQ(count, 4);  // 200 bytes = 268 characters = 3 full lines and one of 40
  EXPECT_EQ(joined, platform::Base64(bytes));
  // Empty input must not leave a lone CRLF behind.
  EXPECT_EQ(platform::Base64Lines(""), "");
}

// Every encoded-word decodes to whole UTF-8 letters on its own, stays within 75 characters,
// and the words together give the text back.
TEST(SmtpMessageTest, EncodedWordsNeverCutALetter) {
  // Of the 75 characters 12 are framing, and the 63 left hold 60 of base64, which is 45 bytes. In
  // the second text nine emoji end at byte 43, and in the third a three-byte letter takes bytes 45
  // to 47, so a plain cut at 45 would split a letter in both.
  const std::string texts[] = {
      "传真传真传真传真传真传真传真传真传真传真传真传真传真传真传真",
      "a传真📠📠📠📠📠📠📠📠📠📠📠📠📠📠📠b",
      "ab" + std::string(40, 'x') + "é" + "传真" + std::string(70, 'y'),
  };
  for (const std::string& text : texts) {
    const std::string encoded = platform::EncodeHeaderText(text);
    std::string decoded;
    size_t pos = 0;
    while (pos < encoded.size()) {
      // Words are separated by a fold of three characters, CRLF and a blank, which is why pos
      // moves on by 3 below.
      size_t end = encoded.find("\r\n ", pos);
      if (end == std::string::npos) end = encoded.size();
      const std::string word = encoded.substr(pos, end - pos);
      EXPECT_LE(word.size(), 75u);
      ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
      ASSERT_EQ(word.substr(word.size() - 2), "?=");
      // Drops the 10 characters of "=?UTF-8?B?" in front and the 2 of "?=" behind.
      const QByteArray piece =
          QByteArray::fromBase64(QByteArray::fromStdString(word.substr(10, word.size() - 12)));
      // QString puts a replacement character where a sequence is incomplete, so a piece that cuts
      // a letter does not come back as the same bytes.
      EXPECT_EQ(QString::fromUtf8(piece).toUtf8(), piece) << "a word cuts a letter: " << word;
      decoded += piece.toStdString();
      pos = end == encoded.size() ? end : end + 3;
    }
    EXPECT_EQ(decoded, text);
  }
}

TEST(SmtpMessageTest, DateIsLocalTimeWithItsZone) {
  const char* saved = std::getenv("TZ");
  // Copied, because setenv below may invalidate the pointer getenv returned.
  const std::string previous = saved ? saved : "";
  struct Case {
    const char* zone;
    std::time_t when;
    const char* text;
  };
  // POSIX zone texts count westward, so "CST-8" lies east of Greenwich and must print +0800. With
  // "NST+3:30" time 0 falls on the evening before, which checks the weekday, the year and a
  // negative half-hour offset together.
  const Case cases[] = {
      {"CST-8", 0, "Thu, 1 Jan 1970 08:00:00 +0800"},
      {"NST+3:30", 0, "Wed, 31 Dec 1969 20:30:00 -0330"},
      {"UTC0", 1767225599, "Wed, 31 Dec 2025 23:59:59 +0000"},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(platform::FormatMailDate(c.when), c.text) << c.zone;
  }
  // The zone belongs to the whole process, so it is put back for later tests. A TZ that was not
  // set is removed again, since an empty one does not mean the same.
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(SmtpMessageTest, MessageIdsAreUniqueInTheSendersDomain) {
  const std::string first = platform::MakeMessageId("alice@varnel.example");
  EXPECT_NE(first, platform::MakeMessageId("alice@varnel.example"));
  EXPECT_EQ(first.front(), '<');
  // "@varnel.example>" is 16 characters long; "@localhost>" below is 11.
  EXPECT_EQ(first.substr(first.size() - 16), "@varnel.example>");
  // Senders with no domain, an empty one, one with a blank and an address in brackets all fall
  // back to localhost, so the ID stays well formed.
  for (const char* sender : {"no-domain", "a@", "a@bad domain", "a@[127.0.0.1]"}) {
    const std::string id = platform::MakeMessageId(sender);
    EXPECT_EQ(id.substr(id.size() - 11), "@localhost>") << sender;
  }
  EXPECT_NE(platform::MakeBoundary(), platform::MakeBoundary());
}

// Letter case is ignored and only the last extension counts; a file called just "tif" has none.
TEST(SmtpMessageTest, ContentTypeFollowsTheExtension) {
  EXPECT_EQ(platform::ContentTypeForFile("output.tif"), "image/tiff");
  EXPECT_EQ(platform::ContentTypeForFile("JOB.TIFF"), "image/tiff");
  EXPECT_EQ(platform::ContentTypeForFile("job.tiff.pdf"), "application/octet-stream");
  EXPECT_EQ(platform::ContentTypeForFile("tif"), "application/octet-stream");
}

TEST(SmtpMessageTest, ServerTextsParseIntoHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    const char* url;
  };
  // Blanks around the text are dropped. An IPv6 address may come with or without brackets: host
  // never holds them and the URL always does. "1:2:3" is neither an IPv6 address nor a host with
  // one port, so it is refused.
  const Case cases[] = {
      {"127.0.0.1", true, "127.0.0.1", 25, "smtp://127.0.0.1:25"},
      {" mail.example:2525 ", true, "mail.example", 2525, "smtp://mail.example:2525"},
      {"[::1]:2525", true, "::1", 2525, "smtp://[::1]:2525"},
      {"[2001:db8::5]", true, "2001:db8::5", 25, "smtp://[2001:db8::5]:25"},
      {"::1", true, "::1", 25, "smtp://[::1]:25"},
      {"", false, "", 0, ""},
      {":25", false, "", 0, ""},
      {"host:", false, "", 0, ""},
      {"host:0", false, "", 0, ""},
      {"host:65536", false, "", 0, ""},
      {"host:2a", false, "", 0, ""},
      {"host/x", false, "", 0, ""},
      {"host?x", false, "", 0, ""},
      {"user@host", false, "", 0, ""},
      {"[::1]x", false, "", 0, ""},
      {"[host]:25", false, "", 0, ""},
      {"1:2:3", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<platform::ServerAddress> address = platform::ParseServerAddress(c.text, 25);
    ASSERT_EQ(address.has_value(), c.ok);
    // Refused rows have no address to look at; their host, port and URL are only fillers.
    if (!c.ok) continue;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(platform::SmtpUrl(*address), c.url);
  }
}

// The whole 127.x.x.x range counts, and an IPv4 address mapped into IPv6 is judged by the IPv4
// part. A name that merely begins with "localhost" does not count, nor does an empty one.
TEST(SmtpMessageTest, LoopbackHostsAreKnown) {
  for (const char* host :
       {"127.0.0.1", "127.1.2.3", "::1", "[::1]", "LocalHost", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(platform::IsLoopbackHost(host)) << host;
  }
  for (const char* host :
       {"128.0.0.1", "192.0.2.11", "::2", "localhost.example", "", "::ffff:10.0.0.1"}) {
    EXPECT_FALSE(platform::IsLoopbackHost(host)) << host;
  }
}

}  // namespace
