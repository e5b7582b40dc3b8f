#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "view/canvas_host.h"
#include "view/cv_image.h"
#include "view/document.h"
#include "view/view_types.h"

namespace editing {
class EditHistory;
}  // namespace editing

namespace view {

class CAdvTracker;  // view/adv_tracker.h

// The process-wide values the handlers work on, kept together so that a test can build a fresh
// one. One instance serves the process (TheAppState()).
//
// Threads: the UI thread owns everything here. Workers build their result aside and publish it
// whole under PageLock (PageImage's images and CurrentFilePath); painting takes PageLock only
// long enough to copy the cv::Mat header (reference counted), then paints without it. The edit
// history has its own lock. No thread holds PageLock while it waits for the UI thread.
struct AppState {
  AppState();
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Whether a page is open (PageImage has a displayed image); takes PageLock.
  bool HasPage() const;

  CanvasHost* Host = nullptr;  // the window showing the canvas; null in headless use

  // The page being edited.
  CvImage PageImage;
  mutable std::mutex PageLock;
  std::string CurrentFilePath;  // the file the page stands for ("" when none)

  std::shared_ptr<editing::EditHistory> History;  // absent until the first open
  // Every page of the document, the one above among them (view/document.h). UI thread only.
  Document Pages;
  std::unique_ptr<CAdvTracker> ActiveTracker;  // the one tracker on the canvas, or none
  int EditMode = 0;                            // what the tracker's OK applies: 0, 1 crop, 2 seal

  // View values.
  PagePlacementRect PagePlacement;
  CanvasPoint Ruler;  // image origin written by every ruler paint: (x0, 55)
  double ZoomRatio = 1.0;
  std::atomic<int> ZoomInSteps{0};  // atomic: the fax rendering worker resets them
  std::atomic<int> ZoomOutSteps{0};
  ScrollRecord ScrollState;
  bool IsMaximized = false;

  // Mouse on the canvas (view/canvas_mouse.h), UI thread only.
  CanvasPoint MousePrevious;  // where the last mouse move was, (0, 0) at start
  int64_t MousePressMs = 0;   // when the left button last went down while a tracker existed

  // What the tracker's OK applies when it is not a region selection (crop or seal, by
  // EditMode). Installed by the editing code; empty means OK does nothing yet.
  std::function<void(AppState&)> ApplyTrackerEdit;

  // Tone values.
  std::atomic<int> BlackWhiteThreshold{120};
  std::atomic<int> LevelLow{0};
  std::atomic<int> LevelHigh{255};

  // 文档增强 (editing/enhance_commands.h): the page it last showed, while 渐弱/渐强 may still
  // move its cut (guarded by PageLock), and that cut's shift (UI thread).
  cv::Mat EnhancedPage;
  int EnhanceShift = 0;

  // Flags.
  std::atomic<bool> FaxRendered{false};
  // Busy-form workers whose page work has not ended (editing/worker_start.h); the busy
  // indicator closes when none is left. A count, so an indicator closed early with Escape
  // leaves nothing behind for the next one.
  std::atomic<int> BusyWorkers{0};
  bool WorkerDone() const { return BusyWorkers <= 0; }

  // Bumped under PageLock whenever the page is replaced by the user's own action (open, drop,
  // save's read-back, undo, redo, the levels dialog's preview and cancel, fax rendering). A
  // worker notes it when its command is given and publishes only while it is unchanged, so a
  // result computed from an older page is dropped.
  uint64_t PageEpoch = 0;

  // The file the page was last loaded from (open, or the reload after a save) and a fingerprint
  // of the pixels as loaded: saving as ".tif" copies that file only while the page still matches
  // it (files/image_files.cpp). Guarded by PageLock.
  std::string LoadedFilePath;
  uint64_t LoadedPageFingerprint = 0;
};

// The instance that serves the process.
AppState& TheAppState();

}  // namespace view
