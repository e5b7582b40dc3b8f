// Importing vCard and CSV files into the address book, from real files on disk: the forms phones
// and spreadsheet programs write (folded lines, 2.1's quoted-printable, GBK, a byte-order mark,
// quoted commas), entries without a fax number or a name, and what the report says.
#include "sending/contact_import.h"

#include "platform/gbk.h"
#include "sending/send_log_fixture.h"

namespace {

using sending::Contact;
using sendlog_test::WriteBytes;

// A contact as the book lists it: "name|company|fax|email".
std::string Flat(const Contact& c) {
  return c.name + "|" + c.company + "|" + c.fax + "|" + c.email;
}

struct ImportCase {
  const char* name;
  const char* file;   // its name decides nothing unless its text does not begin with BEGIN:VCARD
  std::string bytes;  // the file's content
  std::vector<std::string> contacts;  // the book afterwards, by name (Flat)
  std::vector<std::string> skipped;   // a part of each skipped line, in order
};
void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.name; }

std::string Gbk(const std::string& utf8) { return platform::Utf8ToGbk(utf8); }

// The quoted-printable form of `bytes`, every byte escaped (as phones write Chinese names).
std::string Qp(const std::string& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += std::string("=") + hex[c >> 4] + hex[c & 15];
  return out;
}

class ContactImportTest : public SendLogTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ContactImportTest, AddsWhatCanBeSentToAndSaysWhatWasSkippedAndWhy) {
  const ImportCase& c = GetParam();
  std::unique_ptr<sending::SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  sending::ContactBook book(*log);
  std::string error;
  // Already in the book: an entry with the same name and number is skipped.
  ASSERT_NE(book.Add({0, "老客户", "", "0999", ""}, error), 0) << error;
  const std::string path = dataHome_ + "/" + c.file;
  WriteBytes(path, c.bytes);

  const sending::ImportReport report = sending::ImportContacts(book, path);
  ASSERT_EQ(report.error, "");
  std::vector<std::string> listed;
  for (const Contact& contact : book.List()) {
    if (contact.name != "老客户") listed.push_back(Flat(contact));
  }
  EXPECT_EQ(listed, c.contacts);
  EXPECT_EQ(report.added, static_cast<int>(c.contacts.size()));
  ASSERT_EQ(report.skipped.size(), c.skipped.size()) << sending::ImportSummary(report);
  for (size_t i = 0; i < c.skipped.size(); ++i) {
    EXPECT_NE(report.skipped[i].find(c.skipped[i]), std::string::npos) << report.skipped[i];
  }
  const std::string summary = sending::ImportSummary(report);
  EXPECT_NE(summary.find("已导入 " + std::to_string(c.contacts.size()) + " 个联系人"),
            std::string::npos)
      << summary;
}

INSTANTIATE_TEST_SUITE_P(
    VCard, ContactImportTest,
    ::testing::Values(
        // 3.0: a type list, a folded line (CRLF then a blank), escapes, two cards, a card that
        // has only a mobile number, one already in the book.
        ImportCase{"Version3",
                   "people.vcf",
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nN:张;三;;;\r\n"
                   "ORG:华北贸易\\, 北京;销售部\r\n"
                   "TEL;TYPE=WORK,VOICE:010-1111\r\nTEL;TYPE=WORK,FAX:010-1234\r\n 5678\r\n"
                   "EMAIL;TYPE=INTERNET:zs@example.test\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nTEL;TYPE=CELL:13800000000\r\n"
                   "EMAIL:ls@example.test\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:老客户\r\nTEL;TYPE=fax:0999\r\nEND:VCARD\r\n",
                   {"张三|华北贸易, 北京|01012345678|zs@example.test"},
                   {"第 2 张名片（李四）：没有传真号码", "第 3 张名片（老客户）：通讯录中已有"}},
        // 2.1: bare parameters, no FN (the name from N), quoted-printable UTF-8 with a soft line
        // break, GBK quoted-printable by its CHARSET, LF line ends, grouped properties.
        ImportCase{"Version21",
                   "phone.vcf",
                   "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" +
                       Qp("王") + ";=\n" + Qp("五") + ";;;\nTEL;WORK;FAX:0201\nTEL;HOME:0202\n" +
                       "END:VCARD\nBEGIN:VCARD\nVERSION:2.1\nN;CHARSET=GBK;QUOTED-PRINTABLE:" +
                       Qp(Gbk("赵")) + ";" + Qp(Gbk("六")) + "\nitem1.TEL;FAX:0301\nEND:VCARD\n" +
                       "BEGIN:VCARD\nVERSION:2.1\nN:Smith;John\nTEL;FAX;WORK:0401\nEND:VCARD\n",
                   {"John Smith||0401|", "王五||0201|", "赵六||0301|"},
                   {}},
        // 4.0: a tel: URI, TYPE given twice and quoted, a card without any name, the last card
        // without END.
        ImportCase{"Version4",
                   "v4.vcf",
                   "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Anna Berg\r\n"
                   "TEL;VALUE=uri;TYPE=\"work,fax\":tel:+46-8-555-0100\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL;TYPE=fax:0501\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:孙七\r\nTEL;TYPE=work;TYPE=fax:0601\r\n"
                   "EMAIL:sq@example.test\r\n",
                   {"Anna Berg||+4685550100|", "孙七||0601|sq@example.test"},
                   {"第 2 张名片：没有名称"}},
        // A whole file in GBK (no CHARSET), without the .vcf name.
        ImportCase{
            "GbkFile",
            "export.txt",
            Gbk("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:周八\r\nORG:南方公司\r\nTEL;TYPE=FAX:0701\r\n"
                "END:VCARD\r\n"),
            {"周八|南方公司|0701|"},
            {}}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Csv, ContactImportTest,
    ::testing::Values(
        // UTF-8 with a byte-order mark, Chinese headers in another order, quoted commas and
        // quotes, a line break inside a quoted field, a short row, an empty row, a bad number.
        ImportCase{
            "Utf8WithBom",
            "book.csv",
            "\xEF\xBB\xBF传真,姓名,公司,邮箱\r\n"
            "010-1234 5678,张三,\"华北贸易, 北京\",zs@example.test\r\n"
            "0202,\"李\"\"四\"\"\",\"甲公司\n二部\",\r\n"
            ",王五\r\n"
            "\r\n"
            "0303-ext,赵六,,\r\n"
            "0999,老客户,,\r\n",
            {"张三|华北贸易, 北京|01012345678|zs@example.test", "李\"四\"|甲公司\n二部|0202|"},
            {"第 4 行（王五）：没有传真号码", "第 6 行（赵六）：传真号码无效",
             "第 7 行（老客户）：通讯录中已有"}},
        // What a Chinese spreadsheet program saves: GBK, no mark.
        ImportCase{"Gbk",
                   "book.csv",
                   Gbk("姓名,单位,传真号码,电子邮件\r\n周八,南方公司,0701,zb@example.test\r\n"),
                   {"周八|南方公司|0701|zb@example.test"},
                   {}},
        // A mail program's export: English headers in any case, first and last names, tabs.
        ImportCase{"EnglishHeadersAndTabs",
                   "outlook.csv",
                   "First Name\tLast Name\tCompany\tBusiness Fax\tE-mail Address\n"
                   "John\tSmith\tACME\t(555) 0100\tjs@example.test\n",
                   {"John Smith|ACME|5550100|js@example.test"},
                   {}}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

TEST_F(SendLogTest, AnImportThatCannotBeReadAddsNothingAndSaysWhy) {
  std::unique_ptr<sending::SendLog> log = OpenLog();
  ASSERT_TRUE(log);
  sending::ContactBook book(*log);
  const struct {
    const char* file;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"noheader.csv", "张三,0101\n李四,0202\n", "第一行应是列名"},
      {"nofax.csv", "姓名,邮箱\n张三,zs@example.test\n", "第一行应是列名"},
      {"empty.vcf", "", "没有名片"},
      {"empty.csv", "", "文件是空的"},
  };
  for (const auto& c : cases) {
    const std::string path = dataHome_ + "/" + c.file;
    WriteBytes(path, c.bytes);
    const sending::ImportReport report = sending::ImportContacts(book, path);
    EXPECT_NE(report.error.find(c.reason), std::string::npos) << c.file << ": " << report.error;
    EXPECT_EQ(report.added, 0);
  }
  const sending::ImportReport missing = sending::ImportContacts(book, dataHome_ + "/none.vcf");
  EXPECT_NE(missing.error.find("无法读取"), std::string::npos) << missing.error;
  EXPECT_TRUE(book.List().empty());
}

}  // namespace
