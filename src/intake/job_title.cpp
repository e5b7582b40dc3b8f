#include "intake/job_title.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <QStringDecoder>

#include "platform/gbk.h"

namespace intake {
namespace {

// The DSC header is at the very start of the file; a title further in is no job title.
constexpr size_t kHeaderBytes = 64 * 1024;
constexpr int kMaxTitleLetters = 100;

std::string ReadStart(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string bytes(kHeaderBytes, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return bytes;
}

// The text of a PostScript string literal that starts at `text[0]` == '(': balanced
// parentheses, backslash escapes (\n \t \( \) \\ and octal \ddd).
std::string PostScriptString(const std::string& text) {
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[++i];
      if (e >= '0' && e <= '7') {
        int value = 0, digits = 0;
        for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits, ++i) {
          value = value * 8 + (text[i] - '0');
        }
        --i;
        out += static_cast<char>(value & 0xff);
      } else {
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      }
      continue;
    }
    if (c == '(') {
      if (depth++ > 0) out += c;
      continue;
    }
    if (c == ')') {
      if (--depth == 0) break;
      out += c;
      continue;
    }
    out += c;
  }
  return out;
}

// The value of the header's "%%Title:" line, as written.
std::string DscTitle(const std::string& header) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find_first_of("\r\n", start);
    if (end == std::string::npos) end = header.size();
    const std::string line = header.substr(start, end - start);
    start = end + 1;
    if (line.rfind("%%EndComments", 0) == 0) break;
    if (line.rfind("%%Title:", 0) != 0) continue;
    std::string value = line.substr(8);
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    value.erase(0, first);
    return value.front() == '(' ? PostScriptString(value) : value;
  }
  return {};
}

// UTF-8 as written, else GBK (what older programs on this desk write); control characters
// become blanks, runs of blanks one, and the text is cut to kMaxTitleLetters.
std::string Readable(const std::string& raw) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(QByteArray::fromStdString(raw));
  if (utf8.hasError()) text = QString::fromStdString(platform::GbkToUtf8(raw));
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      c = u' ';
    }
  }
  text = text.simplified();
  if (text.size() > kMaxTitleLetters) {
    int cut = kMaxTitleLetters;
    if (text.at(cut - 1).isHighSurrogate()) --cut;  // never half a letter
    text = text.left(cut) + QStringLiteral("…");
  }
  return text.toStdString();
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ReadJobTitle(const std::string& path) {
  const std::string header = ReadStart(path);
  if (header.rfind("%!", 0) != 0) return {};
  return Readable(DscTitle(header));
}

std::string DescribeJob(const std::string& title, const std::string& jobPath, int pages) {
  std::string text = title.empty() ? "打印任务：" : "打印任务“" + title + "”：";
  text += FileNameOf(jobPath);
  if (pages > 0) text += "，共 " + std::to_string(pages) + " 页";
  return text;
}

}  // namespace intake
