// varnel-fax notify JOB
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "intake/job_copy.h"
#include "intake/job_folder.h"
#include "intake/notification_port.h"
#include "platform/file_error_text.h"
#include "platform/job_notification.h"
#include "platform/user_data_folder.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "用法：varnel-fax notify 文档\n"
    "像传真打印机那样告诉正在运行的编辑器：打印任务（PostScript 或 PDF 文档）在等待。\n"
    "向 127.0.0.1 上注册表中的通知端口发送一个数据报，内容是任务的绝对路径。编辑器只接受\n"
    "私有任务文件夹（~/.local/share/varnel/jobs，或 $XDG_DATA_HOME/varnel/jobs）中的任务，\n"
    "转换后打开发送对话框，然后删除任务文件。文件夹之外的文档先以新名字复制到该文件夹\n"
    "（打印副本的路径），文档本身保持不变。\n"
    "\n"
    "  -h, --help   显示本说明\n"
    "\n"
    "退出状态：0 已发出通知；1 失败（原因见标准错误）；2 用法错误。\n";

// Sends the bytes as one UDP datagram to the loopback address. Success means only that the system
// took the whole datagram; UDP gives no sign that an editor was listening.
bool SendDatagram(const std::string& bytes, int port, std::string& error) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "无法打开套接字：" + platform::FileErrorText(errno);
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Port and address must be in network byte order.
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const ssize_t sent =
      sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  // Saved before close, which may overwrite errno and with it the reason for the failure.
  const int sendError = errno;
  close(fd);
  if (sent != static_cast<ssize_t>(bytes.size())) {
    error = "无法发送通知：" + platform::FileErrorText(sendError);
    return false;
  }
  return true;
}

// The path to announce: `path` itself when it lies in the job folder, else a copy made there
// (the listener deletes what it converted, and the user's own file must stay); `copied` says
// which.
bool JobInFolder(const std::string& path, std::string& job, bool& copied) {
  // Makes sure the private folder exists before opening it; if that fails, Open is not tried and
  // `problem` holds the first reason. `copied` is only ever set to true here, so the caller must
  // start it as false.
  std::string problem;
  intake::JobFolder folder;
  if (!platform::EnsurePrivateFolder(platform::JobSpoolFolder(), problem) ||
      !folder.Open(problem)) {
    PrintError("notify", problem);
    return false;
  }
  const std::string name = folder.NameOf(path);
  // A non-empty name means the path is already a job in the folder. It is announced under the
  // folder's own path and nothing is copied.
  if (!name.empty()) {
    job = folder.Path() + "/" + name;
    return true;
  }
  const std::string copy = intake::CopyIntoJobFolder(folder, path, std::time(nullptr), problem);
  if (copy.empty()) {
    PrintError("notify", path + "：" + problem);
    return false;
  }
  job = folder.Path() + "/" + copy;
  // Set only once the copy exists, because it entitles the caller to delete `job` after a later
  // failure.
  copied = true;
  return true;
}

}  // namespace

int RunNotify(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {});
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("notify", parsed.error);
  if (parsed.operands.size() != 1) return UsageError("notify", "请给出一个文档");

  std::error_code code;
  // The datagram must carry an absolute path, as the editor does not share this process's working
  // folder. The normalisation works on the text alone and follows no links.
  const std::string path =
      std::filesystem::absolute(parsed.operands[0], code).lexically_normal().string();
  struct stat st {};
  // lstat does not follow a final symbolic link, so a link to a document is refused below as not
  // being a regular file.
  if (code || lstat(path.c_str(), &st) != 0) {
    PrintError("notify", parsed.operands[0] + "：" + platform::FileErrorText(errno));
    return kExitFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    PrintError("notify", parsed.operands[0] + "：不是普通文件");
    return kExitFailed;
  }
  std::string job;
  bool copied = false;
  // JobInFolder has already printed its reason, and a copy it could not make needs no removal, so
  // this return does not go through fail.
  if (!JobInFolder(path, job, copied)) return kExitFailed;
  // A copy nobody was told about is not left behind to be offered at the editor's next start.
  auto fail = [&](const std::string& text) {
    PrintError("notify", text);
    // Without the `copied` test this would delete the user's own file when it already lay in the
    // job folder.
    if (copied) unlink(job.c_str());
    return kExitFailed;
  };
  std::string bytes;
  const platform::EncodeProblem problem = platform::EncodeJobNotification(job, bytes);
  if (problem == platform::EncodeProblem::NotUtf8) {
    return fail(parsed.operands[0] + "：路径不是 UTF-8 文本");
  }
  if (problem == platform::EncodeProblem::TooLong) {
    // The limit is in bytes and a UTF-16 unit takes two, hence the halving; one further unit is
    // held back from the number shown.
    return fail("路径太长，无法放进通知（最多 " +
                std::to_string(platform::kMaxNotificationBytes / 2 - 1) + " 个 UTF-16 单元）：" +
                job);
  }
  const int port = intake::NotificationPort();
  std::string error;
  // The last step that can fail. Success is printed only after it, so stdout never names a copy
  // that fail has removed.
  if (!SendDatagram(bytes, port, error)) return fail(error);
  if (copied) std::printf("已复制到任务文件夹（原文件保持不变）：%s\n", job.c_str());
  std::printf("已通知 127.0.0.1:%d %s\n", port, job.c_str());
  return kExitOk;
}

}  // namespace cli
