// Importing a contacts file: reading it, checking each entry, adding them in one transaction.
#include "sending/contact_import.h"

#include <QString>
#include <QStringDecoder>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/file_error_text.h"
#include "platform/gbk.h"

namespace sending {
namespace {

constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;  // far more than any address book

bool IsUtf8(const std::string& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  // The decoded text is thrown away; the decoder is run for the error flag it sets on invalid
  // bytes.
  const QString text = decoder.decode(QByteArrayView(bytes.data(), bytes.size()));
  (void)text;
  return !decoder.hasError();
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The length is tested first because the subtraction below would wrap round for a text shorter
  // than its ending.
  return text.size() >= end.size() &&
         QString::fromStdString(text.substr(text.size() - end.size()))
                 .compare(QString::fromStdString(end), Qt::CaseInsensitive) == 0;
}

bool LooksLikeVCard(const std::string& text, const std::string& path) {
  // The content is tried before the name, so a vCard saved as contacts.txt is still recognised.
  // The 11 below is the length of "BEGIN:VCARD".
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string::npos &&
      QString::fromStdString(text.substr(start, 11)).compare("BEGIN:VCARD", Qt::CaseInsensitive) ==
          0) {
    return true;
  }
  return EndsWith(path, ".vcf") || EndsWith(path, ".vcard");
}

// The name an entry is reported by: "第 3 行（张三）".
std::string Label(const ParsedContacts::Entry& entry) {
  const std::string name = entry.contact.name.find_first_not_of(" \t") == std::string::npos
                               ? ""
                               : "（" + entry.contact.name + "）";
  return entry.where + name;
}

}  // namespace

std::string DecodeContactText(const std::string& bytes) {
  std::string text = bytes;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  // Plain ASCII passes this test too, so only text with bytes invalid in UTF-8 goes through the
  // GBK conversion.
  if (IsUtf8(text)) return text;
  return platform::GbkToUtf8(text);
}

ImportReport ImportContacts(ContactBook& book, const std::string& path) {
  ImportReport report;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    report.error = "无法读取 " + path + "：" + platform::FileErrorText(errno);
    return report;
  }
  std::string bytes;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (bytes.size() > kMaxFileBytes) {
    report.error = path + " 太大，不像通讯录文件";
    return report;
  }
  const std::string text = DecodeContactText(bytes);
  ParsedContacts parsed = LooksLikeVCard(text, path) ? ParseVCards(text) : ParseContactsCsv(text);
  if (!parsed.error.empty()) {
    report.error = path + "：" + parsed.error;
    return report;
  }
  // What counts as already present: the name in lower case with the fax number, so "Li Na" and "LI
  // NA" with the same number are one contact, but with two numbers they are two.
  std::set<std::pair<std::string, std::string>> known;
  std::string error;
  for (const Contact& contact : book.List(&error)) {
    known.insert({QString::fromStdString(contact.name).toLower().toStdString(), contact.fax});
  }
  // With the book only partly read, `known` would miss contacts and let duplicates in, so the
  // import stops here.
  if (!error.empty()) {
    report.error = error;
    return report;
  }
  report.skipped = parsed.skipped;
  std::vector<Contact> adding;
  for (ParsedContacts::Entry& entry : parsed.entries) {
    // Must run before the key is built: it trims the name and turns "010-1234 5678" into
    // "01012345678", the form in which the book stores numbers.
    const std::string why = CheckContact(entry.contact);
    if (!why.empty()) {
      report.skipped.push_back(Label(entry) + "：" + why);
      continue;
    }
    const auto key = std::make_pair(
        QString::fromStdString(entry.contact.name).toLower().toStdString(), entry.contact.fax);
    // insert() tests and records in one step, so a repeat further down the same file is caught as
    // well.
    if (!known.insert(key).second) {
      report.skipped.push_back(Label(entry) + "：通讯录中已有同名同号码的联系人");
      continue;
    }
    adding.push_back(entry.contact);
  }
  // With nothing left to add no transaction is opened. On failure `added` stays 0, as AddAll keeps
  // none of the entries.
  if (!adding.empty() && !book.AddAll(adding, error)) {
    report.error = "无法写入通讯录：" + error;
    return report;
  }
  report.added = static_cast<int>(adding.size());
  return report;
}

std::string ImportSummary(const ImportReport& report) {
  // A report can hold skipped lines and an error together, when the write failed after some
  // entries were passed over; then only the error is told.
  if (!report.error.empty()) return "导入失败：" + report.error;
  std::string text = "已导入 " + std::to_string(report.added) + " 个联系人。";
  if (!report.skipped.empty()) {
    text += "\n跳过 " + std::to_string(report.skipped.size()) + " 个：";
    for (const std::string& line : report.skipped) text += "\n" + line;
  }
  return text;
}

}  // namespace sending
