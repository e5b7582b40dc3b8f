#include "intake/job_processing.h"

#include <poll.h>

#include <algorithm>
#include <ctime>

#include "account/gateways.h"
#include "intake/job_chain.h"
#include "intake/job_files.h"
#include "intake/job_folder.h"
#include "intake/job_leftovers.h"
#include "intake/job_title.h"
#include "intake/job_work_folder.h"
#include "intake/refusal_notices.h"
#include "platform/message_box.h"
#include "platform/settings.h"
#include "platform/unanswered_dialogs.h"
#include "sending/cover_faxes.h"
#include "sending/submit_fax.h"
#include "sending/tiff_pages.h"

namespace intake {
namespace {

constexpr const char* kCaption = "错误";

void Refuse(const std::string& path, const std::string& reason) {
  ReportRefusal("拒绝处理打印任务：" + (path.empty() ? "（空路径）" : path) + "\n原因：" + reason);
}

// Refuses a path that cannot name a job file: empty or relative.
bool RefusedAsPath(const std::string& path) {
  if (path.empty()) {
    Refuse(path, "通知中没有文件路径");
    return true;
  }
  if (path[0] != '/') {
    Refuse(path, "不是绝对路径");
    return true;
  }
  return false;
}

bool Ending(int cancelFd) {
  if (cancelFd < 0) return false;
  pollfd fd{cancelFd, POLLIN, 0};
  return poll(&fd, 1, 0) > 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The name in the job folder of the file the notification names, or "" after refusing it
// (or ignoring it). Only a file directly in the private job folder is ever looked at: a path
// elsewhere may name anybody's file.
std::string JobName(const platform::Notification& notification, JobFolder& folder) {
  if (notification.kind != platform::Notification::Kind::Job) {
    Refuse("（无法读取的路径）", "通知中的路径不是有效的 UTF-16 文本");
    return "";
  }
  const std::string& path = notification.path;
  // No file name holds a double quote: such a notification is not from the printer.
  if (path.find('"') != std::string::npos) return "";
  if (RefusedAsPath(path)) return "";
  std::string problem;
  if (!folder.Open(problem)) {
    Refuse(path, problem);
    return "";
  }
  std::string name = folder.NameOf(path);
  if (name.empty()) Refuse(path, "不在任务文件夹 " + folder.Path() + " 中");
  return name;
}

}  // namespace

bool AcceptsJobPath(const platform::Notification& notification) {
  JobFolder folder;
  return !JobName(notification, folder).empty();
}

void ProcessJob(const platform::Notification& notification, const ConverterLimits& limits,
                const sending::SubmitInterface& ui) {
  JobFolder folder;
  const std::string name = JobName(notification, folder);
  if (name.empty()) return;
  const std::string& path = notification.path;
  const JobFileCheck check = CheckJobAt(folder.Fd(), name);
  if (!check.accepted) {
    Refuse(path, check.reason);
    return;
  }

  const JobFiles files = NamesFor(folder.Path() + "/" + name);
  // Read before the conversion, which removes the job file.
  const std::string title = ReadJobTitle(files.job);
  const ChainResult chain = ConvertInWorkFolder(folder, name, check.identity, limits);
  if (!chain.done) {
    // Stopped because the program ends: nobody is there to read about it.
    if (chain.conversion.outcome == ConversionResult::Outcome::Cancelled) return;
    platform::ShowMessage(DescribeChainFailure(files, chain, limits), kCaption,
                          platform::MessageIcon::Error, false);
    return;
  }
  if (Ending(limits.cancelFd)) return;

  // The send dialog opens also when the look-up failed: with the default intake mailbox, the
  // user can still preview or save the fax there.
  account::Account account;
  const int found = account::GetMailAddress(account);
  if (found != 1 || account.szMailAddress.empty()) {
    account.szMailAddress = platform::GetSettings().defaultIntakeMailbox;
  }
  sending::SubmitContext context;
  context.source = sending::SendSource::PrintJob;
  context.ui = ui;
  context.makeCovers = sending::MakeCoverFaxes;
  context.officeQueue = &sending::kOfficeQueue;
  context.about = DescribeJob(title, path, sending::TiffPageCount(files.tiff));
  const int unanswered = platform::UnansweredDialogCloses();
  const sending::SubmitSummary summary =
      sending::SubmitFax(account, account.szFaxnumber, files.tiff, context);
  account.Forget();
  // A dialog closed by the program's end was not the user's "取消": the fax stays.
  if (platform::UnansweredDialogCloses() == unanswered) ClearAwayJobFax(files.tiff, summary.result);
  PruneKeptJobFaxes(FolderOf(files.tiff), std::time(nullptr));
}

}  // namespace intake
