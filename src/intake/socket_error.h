#pragma once
#include <cstdio>
#include <string>

#include "platform/message_box.h"

namespace intake {

// A socket failure, shown as the listener and the stop request report them: an English text
// with the error number, caption "Error", no owner.
inline void ShowSocketError(const char* format, int code) {
  char text[96];
  std::snprintf(text, sizeof text, format, code);
  platform::ShowMessage(text, "Error", platform::MessageIcon::Error, false);
}

}  // namespace intake
