#pragma once
#include <string>
#include <vector>

#include "sending/contacts.h"

// Importing contacts from vCard (2.1, 3.0, 4.0) and CSV files into the address book.

namespace sending {

// What a file gave: the contacts found, each with where it stood in the file, and what was
// passed over and why.
struct ParsedContacts {
  struct Entry {
    Contact contact;
    std::string where;  // "第 3 张名片" or "第 4 行", for the report
  };
  std::vector<Entry> entries;
  std::vector<std::string> skipped;  // "第 2 张名片（李四）：没有传真号码"
  std::string error;                 // the file as a whole cannot be read as this format
};

// A file's bytes as UTF-8 text: a UTF-8 byte-order mark dropped; text that is not UTF-8 read
// as GBK (code page 936, what Chinese spreadsheet programs save).
std::string DecodeContactText(const std::string& bytes);

// vCards, any number in one text: the name from FN (else N), the company from ORG, the fax
// number from the first TEL whose types include FAX (TEL;TYPE=FAX, TEL;TYPE=WORK,FAX,
// TEL;TYPE=work;TYPE=fax, TEL;FAX, TEL;WORK;FAX, a "tel:" URI), the e-mail from the first EMAIL.
// Folded lines are unfolded (a line break followed by a blank or tab), quoted-printable values
// (2.1) decoded with their soft line breaks, CHARSET=GBK values converted. Entries are not
// checked here (ImportContacts checks them).
ParsedContacts ParseVCards(const std::string& text);

// A CSV text (commas, or tabs when the first line has tabs and no commas; quoted fields with ""
// for a quote and line breaks inside) whose first row names the columns: name 姓名/名称/名字/
// 联系人, company 公司/单位, fax 传真/传真号码, e-mail 邮箱/电子邮件 (English headers too, in any
// case; "First Name"/"Last Name" when there is no name column). Without a name and a fax column
// `error` says so.
ParsedContacts ParseContactsCsv(const std::string& text);

struct ImportReport {
  int added = 0;
  std::vector<std::string> skipped;  // one line per entry not added, with its reason
  std::string error;                 // nothing was added: the file or the log failed
};

// Reads `path` (vCard when it begins with BEGIN:VCARD or is named *.vcf/*.vcard, else CSV) and
// adds its contacts to `book` in one transaction. Entries that CheckContact refuses, and those
// whose name and fax number the book or an earlier entry already has, are skipped with their
// reason.
ImportReport ImportContacts(ContactBook& book, const std::string& path);

// The report in the user's words: "已导入 2 个联系人。" then "跳过 1 个：" and the reasons,
// one a line; or the error.
std::string ImportSummary(const ImportReport& report);

}  // namespace sending
