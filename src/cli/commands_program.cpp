/*
 * Finds a companion program relative to the running executable and turns this process into it. The
 * folder comes from /proc/self/exe; the companion is tried beside the executable first, then under
 * the configured relative folder.
 */
#include "cli/commands_program.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_args.h"

// Plain C calls only (see commands_program.h): varnel-fax links nothing else.

namespace cli {
namespace {

// `folder`/`relative`/`name` into `path` when it names an executable file.
bool Executable(char (&path)[PATH_MAX], const char* folder, const char* relative,
                const char* name) {
  const int length =
      std::snprintf(path, sizeof path, "%s/%s%s%s", folder, relative, *relative ? "/" : "", name);
  // snprintf returns the length it wanted to write, so a path cut short by the buffer is refused,
  // not tried.
  return length > 0 && length < static_cast<int>(sizeof path) && access(path, X_OK) == 0;
}

}  // namespace

int ExecCompanion(const char* name, char** argv) {
  char folder[PATH_MAX];
  // readlink writes no terminator; one byte is held back for it.
  const ssize_t length = readlink("/proc/self/exe", folder, sizeof folder - 1);
  char* slash = nullptr;
  if (length > 0) {
    folder[length] = '\0';
    slash = std::strrchr(folder, '/');
  }
  char path[PATH_MAX];
  if (!slash) {
    std::fprintf(stderr, "varnel-fax: 找不到 %s：无法读取本程序的路径\n", name);
    return kExitFailed;
  }
  *slash = '\0';
  if (!Executable(path, folder, "", name) &&
      !Executable(path, folder, VARNEL_FAX_COMPANIONS_FROM_BIN, name)) {
    std::fprintf(stderr, "varnel-fax: 找不到 %s（安装不完整）\n", name);
    return kExitFailed;
  }
  // A successful execv does not return, so the lines below run only on failure, with errno still
  // set by it.
  execv(path, argv);
  std::fprintf(stderr, "varnel-fax: 无法启动 %s：%s\n", path, std::strerror(errno));
  return kExitFailed;
}

}  // namespace cli
