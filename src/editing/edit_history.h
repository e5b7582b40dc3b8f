#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace view {
struct AppState;
}  // namespace view

namespace editing {

// The pages produced since the current image file was opened, with a cursor on the one shown.
// A new step goes right after the current one (steps that redo would reach stay after it).
// At most 10 steps are kept: recording into a full history drops the furthest redo step when
// there is one, else the oldest step; the current step always stays.
//
// Steps are kept compact (see compact_step.h): a black-and-white page at one bit per pixel,
// others compressed losslessly. A recorded step keeps its pixels until the history's own
// compaction thread has made its compact form, so recording never waits and an undo to a step
// still being compacted returns its pixels at once. Restoring a compact step takes a few
// milliseconds and gives back exactly the pixels recorded.
//
// Thread-safe: every member takes the history's own lock, so workers may record while the UI
// thread undoes. StepBack/StepForward/CurrentStep return an image callers must not change
// (it may share the step's pixels).
//
// Out of memory while compacting keeps the step's pixels as they are; out of memory while
// restoring leaves the cursor where it was and returns an empty image. Both are reported in a
// box without owner, raised from the compaction thread, so no caller waits for a box while it
// holds a lock.
class EditHistory {
 public:
  static constexpr int kMaxSteps = 10;

  explicit EditHistory(int capacity = kMaxSteps);
  ~EditHistory();
  EditHistory(const EditHistory&) = delete;
  EditHistory& operator=(const EditHistory&) = delete;

  // Takes over `image` (the caller must not write into its pixels afterwards).
  void RecordStep(cv::Mat image, std::string path);
  // The current step is what was last opened, saved or sent: undoing back to it counts as
  // saved again, a new step after it does not.
  void MarkSaved();
  // Whether the current step is the one marked (an empty history has nothing to lose).
  bool IsSaved() const;

  bool CanStepBack() const;
  bool CanStepForward() const;
  // The step before/after the current one, which becomes current; an empty Mat when there is
  // none (callers check CanStepBack/CanStepForward first).
  cv::Mat StepBack();
  cv::Mat StepForward();

  enum class StepResult { Stepped, NoStep, Failed, FailedAfterWriting };
  // The step before (`back`) or after the current one becomes current, its pixels in `page`:
  // a step still holding its full pixels is shared; a compact one is restored into `page`'s
  // own buffer when `page` alone holds one of the step's size and type, else into the spare
  // (OfferSpare), else into a fresh page. On failure the cursor stays and the failure is
  // reported; `page` is as it was, except after FailedAfterWriting (damaged data), when its
  // pixels may be partly overwritten.
  StepResult StepInto(bool back, cv::Mat& page);
  // The path recorded with the current step; "" when the history is empty.
  std::string CurrentStepPath() const;
  // The current step's image (shares its pixels); empty when the history is empty.
  cv::Mat CurrentStep() const;

  int Capacity() const { return capacity_; }
  int Count() const;
  int Cursor() const;

  // Bytes of pixel data the steps hold now (full pixels of steps not yet compact, else their
  // compact form). The spare page (OfferSpare) is not counted.
  size_t HeldBytes() const;

  // Offers the pixels of a page that was just replaced, for the next step restored from its
  // compact form: writing into memory already mapped spares a fresh page's page faults, which
  // cost more than the restoring itself. Kept only when no one else holds `page` (one spare at
  // most); recording a step lets it go, so the spare lives only while undo and redo are used
  // and the memory held after edits stays that of the compact steps.
  void OfferSpare(cv::Mat page);
  // Returns once every step recorded so far is compact (or has failed to become so).
  void WaitForCompaction() const;

 private:
  struct Core;
  const int capacity_;
  // Shared with the compaction thread, which may outlive the history by one step's work.
  std::shared_ptr<Core> core_;
};

// Replaces the process's history by a new, empty one (an open of an image file).
void StartNewHistory(view::AppState& state);

// One undo (`back`) or redo on a page held as `shown` (displayed) and `source`: both become the
// step's pixels, in separate buffers, reusing the old buffers where no one else holds them
// (painters and workers take their own header under PageLock, which the caller holds), so an
// undo writes into memory already mapped. The source may share a step's pixels: neither the
// history nor the page writes into pixels once they are published. False when there is no
// step or it could not be restored; the displayed page is then untouched, and so is the
// source unless the step's data was damaged (the source then equals the displayed page).
bool TakeHistoryStep(EditHistory& history, bool back, cv::Mat& shown, cv::Mat& source);

// Undo/redo (commands 32851/32852): the tracker goes even when nothing steps; the page shows
// the step's image (displayed and source), is fitted, redrawn with erase; FaxRendered cleared.
void UndoEdit(view::AppState& state);
void RedoEdit(view::AppState& state);

// Lays the page out at A4 size (793 x 1123 canvas pixels) when its proportion, after the source
// resolution, is within 0.03 of 0.7; scales larger pages to 793 pixels wide; keeps smaller ones.
// Sets PagePlacement's size, both view rectangles at the ruler origin, the scroll maximum, zoom
// 1.0 with no steps, and the status text "%3.2f%% l,t,r,b" (scale, view before the fit).
void FitPageToView(view::AppState& state);

// Fits the page, records a copy of the displayed image with the current file path, redraws with
// erase. Returns 1.
int RecordNewPage(view::AppState& state);

}  // namespace editing
