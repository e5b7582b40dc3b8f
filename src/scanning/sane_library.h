#pragma once
// libsane, loaded when the first scan or device list is asked for instead of at every start:
// its dll backend brings USB, parallel-port and network libraries that a program which never
// scans would load for nothing.
#include <sane/sane.h>

namespace scanning {

// The SANE calls, under their names without "sane_".
struct SaneLibrary {
  SANE_Status (*init)(SANE_Int* version, SANE_Auth_Callback authorize);
  void (*exit)();
  SANE_Status (*get_devices)(const SANE_Device*** list, SANE_Bool localOnly);
  SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle);
  void (*close)(SANE_Handle handle);
  const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle handle, SANE_Int option);
  SANE_Status (*control_option)(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                void* value, SANE_Int* info);
  SANE_Status (*get_parameters)(SANE_Handle handle, SANE_Parameters* parameters);
  SANE_Status (*start)(SANE_Handle handle);
  SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length);
  void (*cancel)(SANE_Handle handle);
  SANE_String_Const (*strstatus)(SANE_Status status);
};

// libsane.so.1, loaded on the first call (thread-safe) and kept to the end; null when it
// cannot be loaded (SANE is not installed).
const SaneLibrary* Sane();

}  // namespace scanning
