#include "cli/commands_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/cli_args.h"

namespace cli {
namespace {

constexpr const char* kCommandsName = "varnel-fax-commands";

}  // namespace

std::string CommandsProgram(const std::string& exeFolder) {
  const std::filesystem::path folder(exeFolder);
  for (const std::filesystem::path& candidate :
       {folder / kCommandsName, folder / VARNEL_FAX_COMMANDS_FROM_BIN / kCommandsName}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
  }
  return "";
}

int ExecCommandsProgram(char** argv) {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string program = error ? "" : CommandsProgram(exe.parent_path().string());
  if (program.empty()) {
    std::fprintf(stderr, "varnel-fax: 找不到 %s（安装不完整）\n", kCommandsName);
    return kExitFailed;
  }
  execv(program.c_str(), argv);
  std::fprintf(stderr, "varnel-fax: 无法启动 %s：%s\n", program.c_str(), std::strerror(errno));
  return kExitFailed;
}

}  // namespace cli
