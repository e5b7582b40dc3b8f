// Reading contacts from CSV files with a header row (spreadsheet and mail-program exports).
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "sending/contact_import.h"

namespace sending {
namespace {

using Row = std::vector<std::string>;

// Records of RFC 4180 CSV: `separator` between fields, double quotes around a field that holds
// separators, quotes ("" for one) or line breaks; CR LF or LF between records.
std::vector<Row> ReadRecords(const std::string& text, char separator) {
  // Works byte by byte, which suits UTF-8: the separator, quote and line-break bytes never occur
  // inside a multi-byte character.
  std::vector<Row> rows;
  Row row;
  std::string field;
  bool quoted = false;
  // Tells a last record without a line break from the nothing after a final one: "a,b\n" gives one
  // record, while "a," still gives "a" and an empty field.
  bool any = false;  // the record has begun
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // A doubled quote stands for one and both are consumed, so the field "a""b" in its outer
        // quotes reads as a"b.
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == separator) {
      row.push_back(std::move(field));
      // A moved-from string has no specified content, so it is cleared before reuse.
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // An unclosed quote ends here too: the rest of the text has become part of its field and is
  // kept.
  if (any || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A header as it is compared: lower case, without blanks, "_" and "-".
std::string HeaderKey(const std::string& header) {
  // "Business Fax" and "business_fax" both become "businessfax".
  std::string key;
  for (char c : QString::fromStdString(header).toLower().toStdString()) {
    if (c != ' ' && c != '_' && c != '-' && c != '\t') key += c;
  }
  return key;
}

// The values index both the header table and the column array; kFields is their size and also
// means "no such field".
enum Field { kName, kCompany, kFax, kEmail, kGiven, kFamily, kFields };

Field FieldOf(const std::string& header) {
  // The lists stand in the order of Field. Only a whole key matches, so "Fax Type" is not taken
  // for a fax column.
  static const std::array<std::vector<std::string>, kFields> kHeaders = {{
      {"name", "fullname", "displayname", "contact", "姓名", "名称", "名字", "联系人", "全名"},
      {"company", "organization", "organisation", "org", "公司", "单位", "公司名称", "单位名称"},
      {"fax", "faxnumber", "businessfax", "workfax", "homefax", "otherfax", "传真", "传真号码",
       "传真号", "商务传真", "住宅传真"},
      {"email", "emailaddress", "mail", "e-mail", "邮箱", "电子邮件", "电子邮箱", "邮件",
       "电子邮件地址"},
      {"firstname", "givenname", "名"},
      {"lastname", "familyname", "surname", "姓"},
  }};
  const std::string key = HeaderKey(header);
  for (int field = 0; field < kFields; ++field) {
    for (const std::string& known : kHeaders[field]) {
      if (key == known) return static_cast<Field>(field);
    }
  }
  return kFields;
}

// Gives "" for a column the header lacks (-1) and for a record shorter than the header, so callers
// need no checks.
std::string Cell(const Row& row, int column) {
  if (column < 0 || column >= static_cast<int>(row.size())) return "";
  return row[column];
}

bool Blank(const Row& row) {
  for (const std::string& field : row) {
    if (field.find_first_not_of(" \t") != std::string::npos) return false;
  }
  return true;
}

}  // namespace

ParsedContacts ParseContactsCsv(const std::string& text) {
  ParsedContacts parsed;
  const std::string first = text.substr(0, text.find('\n'));
  // Tab is chosen only when the first line has a tab and no comma; otherwise it is a comma.
  const char separator =
      first.find(',') == std::string::npos && first.find('\t') != std::string::npos ? '\t' : ',';
  const std::vector<Row> rows = ReadRecords(text, separator);
  if (rows.empty()) {
    parsed.error = "文件是空的";
    return parsed;
  }
  std::array<int, kFields> column;
  column.fill(-1);
  for (int i = 0; i < static_cast<int>(rows[0].size()); ++i) {
    const Field field = FieldOf(rows[0][i]);
    // The leftmost match wins: with "Business Fax" before "Home Fax", the business number is used.
    if (field != kFields && column[field] < 0) column[field] = i;
  }
  // A given or family name column is enough, as the name can be put together from them.
  const bool named = column[kName] >= 0 || column[kGiven] >= 0 || column[kFamily] >= 0;
  if (!named || column[kFax] < 0) {
    parsed.error = "CSV 文件的第一行应是列名，至少要有“姓名”和“传真”两列（或 Name 和 Fax）";
    return parsed;
  }
  // Record numbers, not line numbers: a quoted field may span lines, and a spreadsheet user
  // counts rows.
  for (size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    // Skipped records still count in `r`, so the row numbers reported stay those of the file.
    if (Blank(row)) continue;
    Contact contact;
    contact.name = Cell(row, column[kName]);
    // Falls back to the name parts for each record whose full name is missing or blank, even when
    // the file has a name column.
    if (contact.name.find_first_not_of(" \t") == std::string::npos) {
      const std::string family = Cell(row, column[kFamily]);
      const std::string given = Cell(row, column[kGiven]);
      // Decides order and spacing: "Ada" and "Lovelace" become "Ada Lovelace", while family 王 and
      // given 小明 become 王小明. With one part empty, the plain join leaves no stray blank.
      const bool latin =
          QString::fromStdString(family + given).toLatin1().toStdString() == family + given;
      contact.name =
          latin && !family.empty() && !given.empty() ? given + " " + family : family + given;
    }
    contact.company = Cell(row, column[kCompany]);
    contact.fax = Cell(row, column[kFax]);
    contact.email = Cell(row, column[kEmail]);
    // The header is row 1, so the record at r = 1 is reported as row 2. Records with an empty name
    // or fax are passed on as well.
    parsed.entries.push_back({contact, "第 " + std::to_string(r + 1) + " 行"});
  }
  return parsed;
}

}  // namespace sending
