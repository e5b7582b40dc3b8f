#include "editing/edit_history.h"

#include <algorithm>
#include <utility>

EditHistory::EditHistory(int capacity) : capacity_(std::clamp(capacity, 1, kMaxSteps)) {}

void EditHistory::RecordStep(cv::Mat image, std::string path) {
  std::lock_guard<std::mutex> hold(lock_);
  if (static_cast<int>(steps_.size()) >= capacity_) {
    // Each step holds a whole page, so the history must not grow. The step shown (the one the
    // new step's undo returns to) must stay: the furthest redo step goes when there is one,
    // else the oldest.
    if (cursor_ + 1 < static_cast<int>(steps_.size())) {
      steps_.pop_back();
    } else {
      steps_.erase(steps_.begin());
      --cursor_;
    }
  }
  steps_.insert(steps_.begin() + (cursor_ + 1), Step{std::move(image), std::move(path)});
  ++cursor_;
}

bool EditHistory::CanStepBack() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cursor_ > 0;
}

bool EditHistory::CanStepForward() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cursor_ + 1 < static_cast<int>(steps_.size());
}

cv::Mat EditHistory::StepBack() {
  std::lock_guard<std::mutex> hold(lock_);
  if (cursor_ <= 0) return cv::Mat();
  --cursor_;
  return steps_[cursor_].image;
}

cv::Mat EditHistory::StepForward() {
  std::lock_guard<std::mutex> hold(lock_);
  if (cursor_ + 1 >= static_cast<int>(steps_.size())) return cv::Mat();
  ++cursor_;
  return steps_[cursor_].image;
}

std::string EditHistory::CurrentStepPath() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cursor_ < 0 ? std::string() : steps_[cursor_].path;
}

cv::Mat EditHistory::CurrentStep() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cursor_ < 0 ? cv::Mat() : steps_[cursor_].image;
}

int EditHistory::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(steps_.size());
}

int EditHistory::Cursor() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cursor_;
}
