/*
 * Builds the shared state on first use and answers whether a page is open.
 */
#include "view/app_state.h"

#include "view/adv_tracker.h"

namespace view {

// Defined here because destroying the unique_ptr member needs CAdvTracker complete.
AppState::AppState() = default;
AppState::~AppState() = default;

// Callers must not already hold PageLock: std::mutex is not recursive.
bool AppState::HasPage() const {
  std::lock_guard<std::mutex> guard(PageLock);
  return PageImage.HasImage();
}

AppState& TheAppState() {
  static AppState state;
  return state;
}

}  // namespace view
