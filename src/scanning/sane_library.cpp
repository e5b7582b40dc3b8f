/*
 * Fills one process-wide table of function pointers from the SANE library at run time and hands
 * out a pointer to it, so callers test a single null instead of twelve separate functions.
 */
#include "scanning/sane_library.h"

#include "platform/shared_library.h"

namespace scanning {
namespace {

const SaneLibrary* Load() {
  static SaneLibrary sane;
  platform::SharedLibrary library("libsane.so.1");
  library.Resolve("sane_init", sane.init)
      .Resolve("sane_exit", sane.exit)
      .Resolve("sane_get_devices", sane.get_devices)
      .Resolve("sane_open", sane.open)
      .Resolve("sane_close", sane.close)
      .Resolve("sane_get_option_descriptor", sane.get_option_descriptor)
      .Resolve("sane_control_option", sane.control_option)
      .Resolve("sane_get_parameters", sane.get_parameters)
      .Resolve("sane_start", sane.start)
      .Resolve("sane_read", sane.read)
      .Resolve("sane_cancel", sane.cancel)
      .Resolve("sane_strstatus", sane.strstatus);
  return library.Complete() ? &sane : nullptr;
}

}  // namespace

const SaneLibrary* Sane() {
  // A null result is kept too: after a failed load, later calls return null without trying again.
  static const SaneLibrary* const sane = Load();  // once, whichever thread comes first
  return sane;
}

}  // namespace scanning
