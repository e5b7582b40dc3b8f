#pragma once
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

struct AppState;

// The pages produced since the current image file was opened, with a cursor on the one shown.
// A new step goes right after the current one (steps that redo would reach stay after it).
// At most 10 steps are kept: recording into a full history drops the furthest redo step when
// there is one, else the oldest step; the current step always stays.
//
// Thread-safe: every member takes the history's own lock, so workers may record while the UI
// thread undoes. StepBack/StepForward return a header sharing the step's pixels; callers copy
// before they change anything.
class EditHistory {
 public:
  static constexpr int kMaxSteps = 10;

  explicit EditHistory(int capacity = kMaxSteps);

  // Takes over `image` (the caller must not write into its pixels afterwards).
  void RecordStep(cv::Mat image, std::string path);
  bool CanStepBack() const;
  bool CanStepForward() const;
  // The step before/after the current one, which becomes current; an empty Mat when there is
  // none (callers check CanStepBack/CanStepForward first).
  cv::Mat StepBack();
  cv::Mat StepForward();
  // The path recorded with the current step; "" when the history is empty.
  std::string CurrentStepPath() const;
  // The current step's image (shares its pixels); empty when the history is empty.
  cv::Mat CurrentStep() const;

  int Capacity() const { return capacity_; }
  int Count() const;
  int Cursor() const;

 private:
  struct Step {
    cv::Mat image;
    std::string path;
  };
  const int capacity_;
  mutable std::mutex lock_;
  std::vector<Step> steps_;
  int cursor_ = -1;
};

// Replaces the process's history by a new, empty one (an open of an image file).
void StartNewHistory(AppState& state);

// Undo/redo (commands 32851/32852): the tracker goes even when nothing steps; the page shows
// the step's image (displayed and source), is fitted, redrawn with erase; FaxRendered cleared.
void UndoEdit(AppState& state);
void RedoEdit(AppState& state);

// Lays the page out at A4 size (793 x 1123 canvas pixels) when its proportion, after the source
// resolution, is within 0.03 of 0.7; scales larger pages to 793 pixels wide; keeps smaller ones.
// Sets PagePlacement's size, both view rectangles at the ruler origin, the scroll maximum, zoom
// 1.0 with no steps, and the status text "%3.2f%% l,t,r,b" (scale, view before the fit).
void FitPageToView(AppState& state);

// Fits the page, records a copy of the displayed image with the current file path, redraws with
// erase. Returns 1.
int RecordNewPage(AppState& state);
