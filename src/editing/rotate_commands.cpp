// The quarter-turn commands on the process's page.
#include <exception>
#include <mutex>
#include <string>

#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "editing/rotate_page.h"
#include "platform/message_box.h"
#include "view/app_state.h"

namespace editing {

int RotatePageCommand(view::AppState& state, double angle) {
  if (!state.HasPage()) return 0;
  // Back to the top: the turned page gets a new scroll range from the fit.
  state.ScrollState.maximum = 1;
  state.ScrollState.position = 0;
  if (state.Host) state.Host->SetScrollBar(state.ScrollState);
  try {
    // Turned under PageLock: a worker result landing meanwhile would otherwise be overwritten
    // by a turn of the page before it. Results of workers still queued from before are
    // computed from the unturned page, so they are dropped.
    std::lock_guard<std::mutex> hold(state.PageLock);
    RotatePage(state.PageImage, angle);
    BumpPageEpoch(state);
  } catch (const std::exception& e) {
    // Out of memory for a huge page, mostly: the page stays as it was.
    platform::ShowMessage(std::string("旋转未能完成：") + e.what(), "提示",
                          platform::MessageIcon::Warning, true);
    return 0;
  }
  RecordNewPage(state);
  state.FaxRendered = false;
  return 1;
}

}  // namespace editing
