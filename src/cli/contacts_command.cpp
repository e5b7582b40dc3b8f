// varnel-fax contacts list | add --name NAME --fax NUMBER [--company C] [--email E] | import FILE
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "sending/contact_import.h"
#include "sending/contacts.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "用法：varnel-fax contacts list\n"
    "      varnel-fax contacts add --name 名称 --fax 传真号码 [--company 公司] [--email 邮件地址]\n"
    "      varnel-fax contacts import 文件\n"
    "通讯录（与编辑器的 工具 → 通讯录… 相同，存放在发送记录的文件中）。send -t 中单独写的\n"
    "联系人名称按通讯录换成传真号码。\n"
    "\n"
    "  list     每个联系人一行，按名称排序，字段以制表符分隔：\n"
    "             ID  NAME  COMPANY  FAX  EMAIL\n"
    "  add      添加一个联系人，成功后以 list 的格式输出它的一行。传真号码中的空格、-、.\n"
    "           和括号会被去掉；名称不能含有逗号、分号或尖括号\n"
    "  import   从 vCard（.vcf，传真号码取自 TEL;TYPE=FAX）或带列名行的 CSV 文件（姓名、\n"
    "           公司、传真、邮箱，或 Name、Company、Fax、Email；UTF-8 或 GBK）导入，输出\n"
    "           “已导入 N 个联系人”；跳过的条目（没有传真号码、已在通讯录中……）及原因\n"
    "           写到标准错误，每个一行\n"
    "  -h, --help   显示本说明\n"
    "\n"
    "退出状态：0 成功（import 有条目被跳过时也是 0）；1 失败（无法读取文件或通讯录，原因见\n"
    "标准错误）；2 用法错误或联系人无效，什么也没做。\n";

// One contact as five tab-separated fields. An empty field keeps its tab, so columns stay in
// place: id 7, name "Li", no company, fax "123" and no email give "7\tLi\t\t123\t". OneLine keeps
// a tab or break inside a field from adding columns or rows.
std::string Line(const sending::Contact& contact) {
  return std::to_string(contact.id) + "\t" + OneLine(contact.name) + "\t" +
         OneLine(contact.company) + "\t" + OneLine(contact.fax) + "\t" + OneLine(contact.email);
}

// The address book's file; nullptr after the reason went to stderr.
std::unique_ptr<sending::SendLog> OpenBook(const std::string& path) {
  // Open's text is printed only when it returns no log. A notice is different: it goes to stderr,
  // but the book is still handed to the caller.
  std::string error;
  std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(path, error);
  if (!log) {
    PrintError("contacts", error);
    return nullptr;
  }
  if (!log->Notice().empty()) PrintError("contacts", log->Notice());
  return log;
}

int List(const std::string& path) {
  // A missing file counts as an empty book and succeeds with no output; this must come before
  // OpenBook.
  if (access(path.c_str(), F_OK) != 0) return kExitOk;  // nothing stored yet: no new file
  std::unique_ptr<sending::SendLog> log = OpenBook(path);
  if (!log) return kExitFailed;
  std::string error;
  // An empty result may mean no contacts or a failed read; only the error text tells them apart,
  // so it is checked before anything is printed.
  const std::vector<sending::Contact> contacts = sending::ContactBook(*log).List(&error);
  if (!error.empty()) {
    PrintError("contacts", error);
    return kExitFailed;
  }
  for (const sending::Contact& contact : contacts) std::printf("%s\n", Line(contact).c_str());
  return kExitOk;
}

int Add(const std::string& path, const ParsedArgs& parsed) {
  // Has only tells whether the option was given; an empty value gets past this test and is left to
  // CheckContact.
  if (!parsed.Has("--name") || !parsed.Has("--fax")) {
    return UsageError("contacts", "add 需要 --name 和 --fax");
  }
  sending::Contact contact;
  contact.name = parsed.Value("--name");
  contact.company = parsed.Value("--company");
  contact.fax = parsed.Value("--fax");
  contact.email = parsed.Value("--email");
  // Checked before the book is opened, so an invalid contact ends as a usage error with the book
  // untouched.
  if (const std::string why = sending::CheckContact(contact); !why.empty()) {
    return UsageError("contacts", why);
  }
  std::unique_ptr<sending::SendLog> log = OpenBook(path);
  if (!log) return kExitFailed;
  std::string error;
  // Id 0 marks a failed Add; any other id goes into the contact so that the printed line carries
  // it.
  contact.id = sending::ContactBook(*log).Add(contact, error);
  if (contact.id == 0) {
    PrintError("contacts", "无法添加联系人：" + error);
    return kExitFailed;
  }
  std::printf("%s\n", Line(contact).c_str());
  return kExitOk;
}

int Import(const std::string& path, const std::string& file) {
  // Tested before OpenBook, so an unreadable import file ends the command without the book being
  // opened.
  if (access(file.c_str(), R_OK) != 0) {
    PrintError("contacts", "无法读取 " + file);
    return kExitFailed;
  }
  std::unique_ptr<sending::SendLog> log = OpenBook(path);
  if (!log) return kExitFailed;
  sending::ContactBook book(*log);
  const sending::ImportReport report = sending::ImportContacts(book, file);
  if (!report.error.empty()) {
    PrintError("contacts", report.error);
    return kExitFailed;
  }
  std::printf("已导入 %d 个联系人\n", report.added);
  // Skipped entries go to stderr, which leaves the count as the only line on stdout, and they do
  // not change the exit status.
  for (const std::string& skipped : report.skipped) PrintError("contacts", "跳过 " + skipped);
  return kExitOk;
}

}  // namespace

int RunContacts(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(
      args,
      {{"", "--name", true}, {"", "--company", true}, {"", "--fax", true}, {"", "--email", true}});
  // Help is answered before the error is looked at, so it is printed even when other arguments are
  // malformed.
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("contacts", parsed.error);
  if (parsed.operands.empty()) return UsageError("contacts", "请给出 list、add 或 import");
  const std::string& action = parsed.operands.front();
  // Operands after the action: "import a.vcf" gives 1, "list" gives 0. The subtraction cannot
  // wrap, since an empty list has already returned.
  const size_t extra = parsed.operands.size() - 1;
  const bool fields = parsed.Has("--name") || parsed.Has("--company") || parsed.Has("--fax") ||
                      parsed.Has("--email");
  // Runs before the action itself is recognised, so an unknown action combined with --fax gets
  // this message, not the one at the end.
  if (action != "add" && fields) {
    return UsageError("contacts", "--name、--company、--fax 和 --email 只用于 add");
  }
  const std::string path = sending::DefaultSendLogPath();
  if (path.empty()) {
    PrintError("contacts", "没有可用的用户数据文件夹（HOME 未设置），通讯录无处存放");
    return kExitFailed;
  }
  if (action == "list") {
    if (extra != 0) return UsageError("contacts", "list 不带参数");
    return List(path);
  }
  if (action == "add") {
    if (extra != 0) return UsageError("contacts", "add 的字段用 --name、--fax 等选项给出");
    return Add(path, parsed);
  }
  if (action == "import") {
    if (extra != 1) return UsageError("contacts", "import 需要一个文件");
    // operands[1] exists here because extra was just found to be exactly 1.
    return Import(path, parsed.operands[1]);
  }
  return UsageError("contacts", "未知的操作 '" + OneLine(action) + "'（list、add 或 import）");
}

}  // namespace cli
