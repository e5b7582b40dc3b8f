// Planning to send logged rows again: one submission per kept copy and the texts first typed.
#include <sys/stat.h>

#include <algorithm>

#include "sending/send_log.h"

namespace sending {
namespace {

// The flag alone does not prove that the file is still there, so the disk is asked too; a
// directory or other non-regular file counts as absent.
bool CopyPresent(const SendLogRow& row) {
  if (!row.copyKept || row.keptCopy.empty()) return false;
  struct stat info {};
  return stat(row.keptCopy.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Rows with the same copy, subject, message and file name become one submission, in the order of
// their first rows. Rows 1 and 2 alike, to A and B, give ids {1, 2} and recipients "A,B"; a like
// row 3 to A again adds only its id.
ResendPlan PlanResend(const std::vector<SendLogRow>& rows) {
  ResendPlan plan;
  std::vector<std::vector<std::string>> recipients;  // per submission, without duplicates
  for (const SendLogRow& row : rows) {
    // Noted before the copy check, so a row of unknown outcome is listed even when its copy is
    // gone and it joins no submission.
    if (row.result == SendResult::Unknown) plan.unknownOutcome.push_back(row.id);
    if (!CopyPresent(row)) {
      plan.problems.push_back("记录 " + std::to_string(row.id) +
                              " 的传真副本已被清理，无法重新发送");
      continue;
    }
    auto same = std::find_if(plan.submissions.begin(), plan.submissions.end(),
                             [&row](const ResendSubmission& submission) {
                               return submission.attachment == row.keptCopy &&
                                      submission.subject == row.typedSubject &&
                                      submission.message == row.message &&
                                      submission.fileName == row.fileName;
                             });
    if (same == plan.submissions.end()) {
      plan.submissions.push_back(
          {row.keptCopy, "", row.typedSubject, {}, row.message, row.fileName});
      // Grows in step with plan.submissions, as one index serves both. `same` is then set anew
      // because push_back may have moved the elements.
      recipients.emplace_back();
      same = plan.submissions.end() - 1;
    }
    const size_t index = static_cast<size_t>(same - plan.submissions.begin());
    same->ids.push_back(row.id);
    std::vector<std::string>& line = recipients[index];
    if (std::find(line.begin(), line.end(), row.recipient) == line.end()) {
      line.push_back(row.recipient);
      same->recipients += (same->recipients.empty() ? "" : ",") + row.recipient;
    }
  }
  return plan;
}

ResendPlan PlanResend(SendLog& log, const std::vector<int64_t>& ids) {
  std::string error;
  const std::vector<SendLogRow> rows = log.Read(ids, &error);
  ResendPlan plan = PlanResend(rows);
  if (!error.empty()) plan.problems.push_back("读取发送记录失败：" + error);
  // An id without a row gets its own problem line, also beside a read error.
  for (int64_t id : ids) {
    const bool found =
        std::any_of(rows.begin(), rows.end(), [id](const SendLogRow& row) { return row.id == id; });
    if (!found) plan.problems.push_back("没有记录 " + std::to_string(id));
  }
  return plan;
}

}  // namespace sending
