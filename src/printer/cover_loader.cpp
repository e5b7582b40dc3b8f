#include "printer/cover_loader.h"

#include <dlfcn.h>

#include <vector>

#include "platform/shared_library.h"

namespace printer {
namespace {

constexpr const char* kModule = "libvarnel_covers.so";

// The folders the dynamic loader searches for this program's libraries, in its order: its run
// path ($ORIGIN expanded), then the system's. dlopen of a bare name would search them too, but
// not when a sanitizer's dlopen stands between (the search then follows the sanitizer's
// library's run path, not this program's).
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  void* self = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
  std::vector<char> buffer(size.dls_size);
  auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
  info->dls_size = size.dls_size;
  info->dls_cnt = size.dls_cnt;
  if (dlinfo(self, RTLD_DI_SERINFO, info) != 0) return folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) {
    if (const char* name = info->dls_serpath[i].dls_name) folders.push_back(name);
  }
  return folders;
}

}  // namespace

sending::CoverMaker LoadCoverMaker(std::string& error) {
  for (const std::string& folder : SearchFolders()) {
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + kModule;
    platform::SharedLibrary module(path.c_str());
    sending::CoverMaker (*entry)() = nullptr;
    module.Resolve("VarnelCoverMaker", entry);
    if (module.Complete()) return entry();
  }
  error = std::string("找不到绘制封面的模块 ") + kModule + "（安装不完整）";
  return nullptr;
}

}  // namespace printer
