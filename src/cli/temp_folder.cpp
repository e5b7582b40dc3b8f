/*
 * Creates a private working folder that goes away with its object, and moves files to their
 * destination without exposing partial ones. The folder stays registered with the signal watch
 * while the object owns it, so an ending by signal can delete it too.
 */
#include "cli/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/cli_output.h"
#include "cli/signal_watch.h"
#include "platform/file_error_text.h"

namespace cli {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& parent) {
  std::string base = parent;
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  std::string pattern = base + "/varnel-fax-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp rewrites the X's in place, so it needs a writable, NUL-terminated buffer.
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {  // mkdtemp makes it 0700
    error_ = "无法在 " + base + " 中建立临时文件夹：" + platform::FileErrorText(errno);
    return;
  }
  path_ = buffer.data();
  RegisterTempFolder(path_);
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  UnregisterTempFolder(path_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool MoveFileInto(const std::string& from, const std::string& to, std::string& error) {
  std::error_code code;
  fs::rename(from, to, code);
  if (!code) return true;
  // Only a move between file systems falls back to copying; other failures are reported at once.
  if (code != std::errc::cross_device_link) {
    error = "无法写入 " + to + "：" + platform::FileErrorText(code.value());
    return false;
  }
  const std::string part = to + ".part";
  if (!fs::copy_file(from, part, fs::copy_options::overwrite_existing, code)) {
    error = "无法写入 " + to + "：" + platform::FileErrorText(code.value());
    fs::remove(part, code);
    return false;
  }
  fs::rename(part, to, code);
  if (code) {
    error = "无法写入 " + to + "：" + platform::FileErrorText(code.value());
    fs::remove(part, code);
    return false;
  }
  // The target is complete by now, so failing to delete the source doesn't fail the move.
  fs::remove(from, code);
  return true;
}

}  // namespace cli
