#pragma once
#include <QString>
#include <functional>

#include "view/canvas_host.h"

class QWidget;

namespace shell {

// Runs `work` on a worker thread and returns once it is over; an exception it throws is thrown
// again here. Work done within kQuietMs is simply waited for (no window flashes up for a small
// file); longer work gets a modal progress window over `owner` showing `label` and the steps
// reported, whose 取消 (or Esc) makes the work's Progress answer false. The window stays until
// the work has stopped, so nothing it still touches goes away under it.
void RunWithProgressWindow(QWidget* owner, const QString& label,
                           const std::function<void(const view::CanvasHost::Progress&)>& work);

inline constexpr int kQuietMs = 250;

}  // namespace shell
