#include "scanning/sane_library.h"

#include <dlfcn.h>

namespace scanning {
namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

const SaneLibrary* Load() {
  static SaneLibrary sane;
  void* library = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  const bool found =
      Find(library, "sane_init", sane.init) && Find(library, "sane_exit", sane.exit) &&
      Find(library, "sane_get_devices", sane.get_devices) &&
      Find(library, "sane_open", sane.open) && Find(library, "sane_close", sane.close) &&
      Find(library, "sane_get_option_descriptor", sane.get_option_descriptor) &&
      Find(library, "sane_control_option", sane.control_option) &&
      Find(library, "sane_get_parameters", sane.get_parameters) &&
      Find(library, "sane_start", sane.start) && Find(library, "sane_read", sane.read) &&
      Find(library, "sane_cancel", sane.cancel) && Find(library, "sane_strstatus", sane.strstatus);
  // Kept loaded even when incomplete: backends start threads and processes of their own, and
  // unloading such a library is never safe.
  return found ? &sane : nullptr;
}

}  // namespace

const SaneLibrary* Sane() {
  static const SaneLibrary* const sane = Load();  // once, whichever thread comes first
  return sane;
}

}  // namespace scanning
