/*
 * Turns CUPS's option text into one FaxJobOptions and refuses the whole job at the first bad fax
 * option. ReadJobOptionText splits the text, text values are stored and then tested by
 * ValueProblem, fax-cover goes through ReadYesNo, and the recipients are counted after the loop.
 * `error` doubles as the stop flag, so it has to be empty on entry; after false, `out` may be only
 * partly filled.
 */
#include "printer/fax_job_options.h"

#include <vector>

#include "platform/utf8.h"
#include "printer/job_option_text.h"
#include "sending/recipients.h"

namespace printer {
namespace {

// Why `value` of option `name` is refused, or "".
std::string ValueProblem(const std::string& name, const std::string& value, size_t limit) {
  // The limit counts bytes: 67 Chinese characters of three bytes each make 201 and exceed a limit
  // of 200. The message gives the size, not the value.
  if (value.size() > limit) {
    return "选项 " + name + " 太长（" + std::to_string(value.size()) + " 字节，最多 " +
           std::to_string(limit) + "）";
  }
  if (sending::HasControlCharacter(value)) return "选项 " + name + " 含有换行或控制字符";
  if (!platform::IsUtf8(value)) return "选项 " + name + " 不是有效的 UTF-8 文字";
  return "";
}

// CUPS writes a boolean option as its bare name ("true") or "no" + name ("false").
bool ReadYesNo(const std::string& value, bool& out) {
  // Only these exact lower-case words match; any other value leaves `out` as it was.
  for (const char* yes : {"true", "yes", "on", "1"}) {
    if (value == yes) return out = true, true;
  }
  for (const char* no : {"false", "no", "off", "0"}) {
    if (value == no) return out = false, true;
  }
  return false;
}

}  // namespace

bool ReadFaxJobOptions(const std::string& options, FaxJobOptions& out, std::string& error) {
  out = FaxJobOptions{};
  bool haveTo = false;
  for (const auto& [name, value] : ReadJobOptionText(options)) {
    if (!error.empty()) break;
    if (name == "fax-to") {
      haveTo = true;
      out.to = value;
      error = ValueProblem(name, value, kMaxRecipientsText);
    } else if (name == "fax-subject") {
      out.subject = value;
      error = ValueProblem(name, value, kMaxSubject);
    } else if (name == "fax-message") {
      out.message = value;
      error = ValueProblem(name, value, kMaxMessage);
    } else if (name == "fax-cover") {
      if (!ReadYesNo(value, out.cover)) error = "选项 fax-cover 只能是 true 或 false";
    } else if (name.rfind("fax-", 0) == 0) {
      // A name with a control character is not echoed, and a long one is cut to 40 bytes.
      error = "未知的选项 " +
              (sending::HasControlCharacter(name) ? std::string("fax-…") : name.substr(0, 40)) +
              "（可用：fax-to、fax-subject、fax-message、fax-cover）";
    } else if (name == "job-originating-host-name") {
      out.host = value;
    } else if (name == "job-uuid") {
      out.jobId = value;
    }
  }
  if (!error.empty()) return false;
  const std::vector<std::string> recipients = sending::SplitRecipients(out.to);
  if (!haveTo || recipients.empty()) {
    error =
        "任务没有收件人：打印时用 -o fax-to=传真号码或邮件地址 指定（多个用逗号隔开），"
        "例如 lp -d 队列 -o fax-to=01012345678 文件.pdf";
    return false;
  }
  if (recipients.size() > static_cast<size_t>(kMaxRecipients)) {
    error = "选项 fax-to 的收件人太多（" + std::to_string(recipients.size()) + " 个，最多 " +
            std::to_string(kMaxRecipients) + " 个）";
    return false;
  }
  // Host names and job ids go into the send log: the same rules, kept short.
  if (!ValueProblem("", out.host, 255).empty()) out.host = "?";
  // An unusable job id becomes empty instead of failing the job; RunServerJob then skips its
  // search for earlier tries.
  if (!ValueProblem("", out.jobId, 255).empty()) out.jobId.clear();
  return true;
}

}  // namespace printer
