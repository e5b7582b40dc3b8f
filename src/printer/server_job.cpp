#include "printer/server_job.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "account/gateways.h"
#include "intake/document_convert.h"
#include "platform/message_box.h"
#include "platform/settings.h"
#include "platform/smtp/curl_library.h"
#include "platform/unique_fd.h"
#include "printer/backend_job.h"
#include "printer/cover_loader.h"
#include "printer/fax_job_options.h"
#include "printer/job_owner.h"
#include "sending/recipients.h"
#include "sending/send_log.h"
#include "sending/submit_fax.h"

namespace printer {

using platform::UniqueFd;
namespace {

// CUPS cancels a job with SIGTERM: the converters are stopped through this pipe, the mailing
// before its next message, and the job's work folder is removed on the way out.
int cancelPipe[2] = {-1, -1};
std::atomic<bool> cancelled{false};

void OnTerm(int) {
  cancelled = true;
  if (cancelPipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(cancelPipe[1], &byte, 1);
  }
}

void CancelOnTerm() {
  if (pipe2(cancelPipe, O_CLOEXEC | O_NONBLOCK) != 0) cancelPipe[0] = cancelPipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnTerm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

// Where a server keeps its settings.ini unless cupsd passes VARNEL_PROGRAM_FOLDER (SetEnv).
constexpr const char* kServerFolder = "/etc/varnel";

int Final(const std::string& why) {
  ReportError(why);
  return kBackendFailed;
}

std::string SettingsFile() {
  const char* folder = std::getenv("VARNEL_PROGRAM_FOLDER");
  return std::string(folder && *folder ? folder : kServerFolder) + "/settings.ini";
}

// Takes on the server's user when run as root; otherwise works as the user it runs as.
Outcome BecomeServerUser(const std::string& name) {
  if (geteuid() != 0) return {};
  const passwd* entry = getpwnam(name.c_str());
  if (!entry) {
    return Fail(kBackendFailed,
                "传真服务器的用户 " + name + " 不存在（" + SettingsFile() + " 的 [server] user=）");
  }
  JobOwner owner{name, entry->pw_uid, entry->pw_gid, entry->pw_dir ? entry->pw_dir : "/"};
  return BecomeJobOwner(owner);
}

// The server's account, from a file only this user may read. False with the reason.
bool ReadServerAccount(const std::string& path, account::Account& account, std::string& error) {
  const std::string configure = "（在 " + SettingsFile() +
                                " 的 [server] 中用 account= 指定账号文件，它须属于运行传真"
                                "服务的用户，权限 600）";
  if (path.empty()) {
    error = "传真服务器没有设置账号" + configure;
    return false;
  }
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) {
    error = "无法读取传真服务器的账号文件 " + path + "：" + std::strerror(errno) + configure;
    return false;
  }
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "传真服务器的账号文件 " + path + " 不是普通文件" + configure;
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = "传真服务器的账号文件 " + path + " 不属于运行传真服务的用户" + configure;
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    error = "传真服务器的账号文件 " + path + " 可被其他用户读取（权限 " + mode +
            "），不予使用：chmod 600 " + path;
    return false;
  }
  // The file checked above, read through its descriptor: no other file can take its place.
  std::string told;
  platform::MessageHandler previous =
      platform::SetMessageHandler([&told](const platform::MessageRequest& request) {
        if (told.empty()) told = request.text;
      });
  const int found =
      account::GetMailAddressFrom("/proc/self/fd/" + std::to_string(fd.Get()), account);
  platform::SetMessageHandler(std::move(previous));
  if (found == 1) return true;
  error = "传真服务器的账号文件 " + path + " 不可用：" +
          (told.empty() ? std::string("没有账号") : told) + configure;
  return false;
}

// A private folder for the job's files under TMPDIR (CUPS's own temporary folder), removed
// when the job ends.
class WorkFolder {
 public:
  WorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnel-fax-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The job's recipients as the messages address them, or why the line is refused (in
// `invalid`).
std::vector<std::string> Addresses(const std::string& line, const std::string& username,
                                   std::string& invalid) {
  sending::RecipientsReading reading = sending::ReadRecipients(line, username);
  if (!reading.refusal.empty()) {
    invalid = reading.refusal;
    return {};
  }
  std::vector<std::string> addresses;
  for (const sending::Recipient& recipient : reading.recipients) {
    if (std::find(addresses.begin(), addresses.end(), recipient.address) == addresses.end()) {
      addresses.push_back(recipient.address);
    }
  }
  if (addresses.empty()) invalid = "没有接收人";
  return addresses;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) line += (line.empty() ? "" : ",") + item;
  return line;
}

// The job's stages with the seconds since the backend began, as DEBUG lines (cupsd's log at
// LogLevel debug shows them beside its own filter and backend times).
class StageClock {
 public:
  void Mark(const char* stage) const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char line[96];
    std::snprintf(line, sizeof line, "stage %s at %.3f s", stage, seconds);
    ReportDebug(line);
  }
  // The processor time so far of the backend itself and of the converters it ran.
  static void MarkProcessorTime() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    char line[96];
    std::snprintf(line, sizeof line, "processor time: backend %.3f s, converters %.3f s",
                  Seconds(self), Seconds(children));
    ReportDebug(line);
  }

 private:
  static double Seconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::string Count(size_t done, size_t all) {
  return "已提交 " + std::to_string(done) + "/" + std::to_string(all);
}

}  // namespace

bool IsServerQueue() {
  const char* uri = std::getenv("DEVICE_URI");
  return uri && std::strcmp(uri, kServerDeviceUri) == 0;
}

int RunServerJob(const BackendCall& call) {
  const StageClock clock;
  clock.Mark("begin");
  if (!IsJobId(call.jobId)) return Final("the job id \"" + call.jobId + "\" is not a number");
  FaxJobOptions options;
  std::string error;
  if (!ReadFaxJobOptions(call.options, options, error)) return Final("拒绝传真任务：" + error);

  CancelOnTerm();
  UniqueFd input;
  Outcome step = OpenInput(call.file, input);
  if (!step.Ok()) return Final(step.message);

  // The server's settings.ini: /etc/varnel unless cupsd names another folder.
  if (const char* folder = std::getenv("VARNEL_PROGRAM_FOLDER"); !folder || !*folder) {
    setenv("VARNEL_PROGRAM_FOLDER", kServerFolder, 1);
  }
  platform::ReloadSettings();
  const platform::Settings settings = platform::GetSettings();
  step = BecomeServerUser(settings.serverUser);
  if (!step.Ok()) return Final(step.message);
  umask(077);
  // The send log, its kept faxes and the submission lock: <data_home>/varnel.
  setenv("XDG_DATA_HOME", settings.serverDataHome.c_str(), 1);

  account::Account account;
  if (!ReadServerAccount(settings.serverAccountFile, account, error)) return Final(error);

  clock.Mark("account read");
  std::string invalid;
  const std::vector<std::string> all = Addresses(options.to, account.szUsername, invalid);
  if (all.empty()) return Final("拒绝传真任务：" + invalid);

  // The send log, opened once for the job: it tells which recipients a job CUPS tries again
  // has reached already, and records this try. A job goes only to the recipients that have
  // not accepted it yet.
  std::string logError;
  const std::unique_ptr<sending::SendLog> log =
      sending::SendLog::Open(sending::DefaultSendLogPath(), logError);
  std::vector<std::string> done;
  if (!options.jobId.empty()) {
    if (log) done = log->AcceptedForJob(options.jobId, logError);
    if (!logError.empty()) return Final("无法读取传真服务器的发送记录：" + logError);
  }
  clock.Mark("earlier tries read");
  std::vector<std::string> rest;
  for (const std::string& address : all) {
    if (std::find(done.begin(), done.end(), address) == done.end()) rest.push_back(address);
  }
  if (rest.empty()) {
    ReportOutcome(Count(all.size(), all.size()));
    return kBackendOk;
  }

  WorkFolder work;
  if (work.Path().empty()) return Final(std::string("无法建立工作文件夹：") + std::strerror(errno));
  const std::string document = work.Path() + "/job" + call.jobId;
  if (!intake::CopyInto(input.Get(), document, error)) return Final("无法保存任务：" + error);
  input = UniqueFd();
  clock.Mark("job copied");
  // The mail client's library (libcurl with its TLS libraries) takes a noticeable moment to
  // load: it loads while the converters run, which leave this process waiting.
  const std::jthread mailClient([] { platform::Curl(); });
  ReportInfo("正在转换任务");
  intake::ConverterLimits limits;
  limits.cancelFd = cancelPipe[0];
  const intake::ConvertResult converted = intake::ConvertDocument(document, work.Path(), limits);
  if (converted.cancelled || cancelled) return kBackendFailed;
  if (!converted.ok) {
    std::string why = converted.error;
    std::replace(why.begin(), why.end(), '\n', ' ');
    return Final("无法转换任务：" + why);
  }
  clock.Mark("converted");
  sending::SubmitContext context;
  // fax-cover=true: a cover page (the server's [cover] settings as sender) before each fax.
  if (options.cover) {
    context.makeCovers = LoadCoverMaker(error);
    if (!context.makeCovers) return Final("无法生成封面：" + error);
  }
  context.source = sending::SendSource::PrintJob;
  context.showDialog = false;
  context.showMessages = false;
  context.subject = options.subject.empty() ? call.title : options.subject;
  context.body = options.message;
  context.job = {call.user, options.host, options.jobId};
  context.cover = options.cover;
  context.stop = &cancelled;
  context.log = log.get();
  // CUPS retries the job after a passing failure (JobRetryInterval): the backend tries once.
  context.retry = sending::RetryPolicy{0, {}};
  size_t accepted = done.size();
  context.onOutcome = [&](const sending::RecipientOutcome& outcome) {
    if (outcome.result == sending::SendResult::Accepted) ++accepted;
    // The last count is the job's outcome, told once at the end: cupsd ignores a message
    // that repeats the one before, and would then clear it when the job completes.
    if (accepted < all.size()) ReportInfo(Count(accepted, all.size()));
  };
  ReportState("+connecting-to-device");
  const sending::SubmitSummary summary =
      sending::SubmitFax(account, Joined(rest), converted.tiffPath, context);
  ReportState("-connecting-to-device");
  clock.Mark("sent and logged");
  clock.MarkProcessorTime();
  account.Forget();
  if (!summary.logError.empty()) ReportInfo("发送记录：" + summary.logError);

  if (summary.result == sending::SubmitResult::Sent) {
    ReportOutcome(Count(all.size(), all.size()));
    return kBackendOk;
  }
  for (const sending::RecipientOutcome& outcome : summary.recipients) {
    if (outcome.result == sending::SendResult::Accepted ||
        outcome.result == sending::SendResult::NotAttempted) {
      continue;
    }
    const std::string what = Count(accepted, all.size()) + "；发送到 " + outcome.recipient;
    if (outcome.passing) {
      ReportError(what + " 暂时失败，稍后重试：" + outcome.reply);
      return kBackendRetry;
    }
    return Final(what +
                 (outcome.result == sending::SendResult::Unknown ? " 结果未知：" : " 失败：") +
                 outcome.reply);
  }
  const std::string why = summary.detail.empty() ? summary.message : summary.detail;
  return Final(Count(accepted, all.size()) + "；" + why);
}

}  // namespace printer
