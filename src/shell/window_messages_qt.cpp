/*
 * Claims the custom event numbers from Qt inside a static initialiser, so repeated calls do
 * nothing more.
 */
#include "shell/window_messages_qt.h"

#include <cstdio>
#include <cstdlib>

#include "resources/window_messages.h"

namespace shell {

void RegisterWindowMessages() {
  static const bool registered = [] {
    for (int message : {MSG_TRAY, MSG_BUSY, MSG_CHECK_LOGIN, MSG_TRACKER_OK, MSG_TRACKER_CANCEL}) {
      // Qt hands back a different number when the requested one is taken.
      if (QEvent::registerEventType(message) != message) {
        std::fprintf(stderr, "event type %d is already in use\n", message);
        std::abort();
      }
    }
    return true;
  }();
  (void)registered;
}

}  // namespace shell
