#include "editing/edit_history.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "editing/compact_step.h"
#include "platform/message_box.h"

namespace editing {

namespace {

struct Step {
  cv::Mat pixels;                              // until `compact` is made, or when it failed
  std::shared_ptr<const CompactStep> compact;  // immutable once made
  std::string path;
  uint64_t serial = 0;   // tells steps apart for the saved mark
  bool dropped = false;  // left the history; its compaction is skipped
};

size_t PixelBytes(const cv::Mat& image) { return image.total() * image.elemSize(); }

// Whether `image` is the only header of a whole buffer OpenCV allocated (its pixels may be
// written without anyone else seeing it).
bool SoleOwner(const cv::Mat& image) {
  // Other threads change the count atomically (OpenCV's CV_XADD): read it the same way, so a
  // holder on another thread that has just let go is seen together with what it did before.
  return image.u && __atomic_load_n(&image.u->refcount, __ATOMIC_ACQUIRE) == 1 &&
         image.isContinuous() && image.data == image.datastart;
}

bool SameShape(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type();
}

}  // namespace

struct EditHistory::Core {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Step>> steps;
  int cursor = -1;
  uint64_t nextSerial = 1;
  uint64_t savedSerial = 0;                 // the step that was last saved or sent; 0 for none
  std::deque<std::shared_ptr<Step>> queue;  // steps waiting for their compact form
  std::deque<std::string> reports;          // failures the compaction thread reports
  cv::Mat spare;                            // a replaced page's pixels, for the next restore
  bool working = false;                     // the compaction thread is on a step
  bool started = false;
  bool stopping = false;

  // With `lock` held.
  void Wake(const std::shared_ptr<Core>& self);
  // Puts the step's pixels in `page` (see StepInto); failures are reported.
  StepResult ImageInto(const Step& step, cv::Mat& page);
  void Report(const std::string& text);

  // The compaction thread: makes the compact form of each queued step outside the lock, puts
  // it in place under the lock and lets the full pixels go; raises the boxes for failures.
  static void CompactSteps(std::shared_ptr<Core> core);
};

namespace {

std::string FailureText(const std::exception& e) {
  return std::string("操作未能完成：") + e.what();
}

}  // namespace

void EditHistory::Core::Wake(const std::shared_ptr<Core>& self) {
  if (!started) {
    try {
      std::thread(CompactSteps, self).detach();
      started = true;
    } catch (const std::system_error&) {
      // No thread: the steps keep their full pixels; the next record tries again.
      queue.clear();
      return;
    }
  }
  changed.notify_all();
}

void EditHistory::Core::Report(const std::string& text) {
  reports.push_back(text);
  // The shared_ptr to this core is not at hand here; a started thread picks the report up.
  changed.notify_all();
}

EditHistory::StepResult EditHistory::Core::ImageInto(const Step& step, cv::Mat& page) {
  if (!step.pixels.empty() || !step.compact) {
    page = step.pixels;
    return StepResult::Stepped;
  }
  // The page's own buffer when it alone holds one that fits, else the spare (used up either
  // way; RestoreImageInto allocates when neither fits).
  if (!(SoleOwner(page) && page.size() == cv::Size(step.compact->cols, step.compact->rows) &&
        page.type() == step.compact->type)) {
    page = std::move(spare);
  }
  spare.release();
  try {
    RestoreImageInto(*step.compact, page);
    return StepResult::Stepped;
  } catch (const std::runtime_error& e) {
    Report(FailureText(e));
    return StepResult::FailedAfterWriting;
  } catch (const std::exception& e) {
    Report(FailureText(e));
    return StepResult::Failed;
  }
}

void EditHistory::Core::CompactSteps(std::shared_ptr<Core> core) {
  std::unique_lock<std::mutex> hold(core->lock);
  for (;;) {
    core->changed.wait(
        hold, [&] { return core->stopping || !core->queue.empty() || !core->reports.empty(); });
    if (!core->reports.empty()) {
      const std::string text = std::move(core->reports.front());
      core->reports.pop_front();
      hold.unlock();
      platform::ShowMessage(text, "提示");
      hold.lock();
      continue;
    }
    if (core->stopping) return;
    std::shared_ptr<Step> step = std::move(core->queue.front());
    core->queue.pop_front();
    if (step->dropped || step->compact) continue;
    core->working = true;
    cv::Mat pixels = step->pixels;
    hold.unlock();
    std::shared_ptr<const CompactStep> compact;
    std::string failure;
    try {
      compact = std::make_shared<const CompactStep>(CompactImage(pixels));
    } catch (const std::exception& e) {
      failure = FailureText(e);
    }
    hold.lock();
    core->working = false;
    if (compact) {
      step->compact = std::move(compact);
      step->pixels.release();
    } else {
      core->reports.push_back(std::move(failure));  // the step keeps its full pixels
    }
    pixels.release();
    core->changed.notify_all();
  }
}

EditHistory::EditHistory(int capacity)
    : capacity_(std::clamp(capacity, 1, kMaxSteps)), core_(std::make_shared<Core>()) {}

EditHistory::~EditHistory() {
  // The thread may be raising a box and waiting for the UI thread, which may be the one
  // dropping this history under PageLock: it is told to stop, not waited for.
  std::lock_guard<std::mutex> hold(core_->lock);
  core_->stopping = true;
  core_->queue.clear();
  for (const std::shared_ptr<Step>& step : core_->steps) step->dropped = true;
  core_->changed.notify_all();
}

void EditHistory::RecordStep(cv::Mat image, std::string path) {
  auto step = std::make_shared<Step>();
  step->pixels = std::move(image);
  step->path = std::move(path);
  std::lock_guard<std::mutex> hold(core_->lock);
  step->serial = core_->nextSerial++;
  std::vector<std::shared_ptr<Step>>& steps = core_->steps;
  int& cursor = core_->cursor;
  if (static_cast<int>(steps.size()) >= capacity_) {
    // The history must not grow. The step shown (the one the new step's undo returns to) must
    // stay: the furthest redo step goes when there is one, else the oldest.
    if (cursor + 1 < static_cast<int>(steps.size())) {
      steps.back()->dropped = true;
      steps.pop_back();
    } else {
      steps.front()->dropped = true;
      steps.erase(steps.begin());
      --cursor;
    }
  }
  steps.insert(steps.begin() + (cursor + 1), step);
  core_->spare.release();
  ++cursor;
  if (!step->pixels.empty()) {
    core_->queue.push_back(step);
    core_->Wake(core_);
  }
}

void EditHistory::MarkSaved() {
  std::lock_guard<std::mutex> hold(core_->lock);
  core_->savedSerial = core_->cursor < 0 ? 0 : core_->steps[core_->cursor]->serial;
}

bool EditHistory::IsSaved() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  if (core_->cursor < 0) return true;  // nothing to lose
  return core_->steps[core_->cursor]->serial == core_->savedSerial;
}

bool EditHistory::CanStepBack() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  return core_->cursor > 0;
}

bool EditHistory::CanStepForward() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  return core_->cursor + 1 < static_cast<int>(core_->steps.size());
}

cv::Mat EditHistory::StepBack() {
  cv::Mat image;
  return StepInto(true, image) == StepResult::Stepped ? image : cv::Mat();
}

cv::Mat EditHistory::StepForward() {
  cv::Mat image;
  return StepInto(false, image) == StepResult::Stepped ? image : cv::Mat();
}

EditHistory::StepResult EditHistory::StepInto(bool back, cv::Mat& page) {
  std::lock_guard<std::mutex> hold(core_->lock);
  const int target = core_->cursor + (back ? -1 : 1);
  if (target < 0 || target >= static_cast<int>(core_->steps.size())) return StepResult::NoStep;
  // Restored under the lock so the cursor moves only with a step in hand; a record waits for
  // the few milliseconds this takes.
  const StepResult result = core_->ImageInto(*core_->steps[target], page);
  if (result == StepResult::Stepped) core_->cursor = target;
  return result;
}

std::string EditHistory::CurrentStepPath() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  return core_->cursor < 0 ? std::string() : core_->steps[core_->cursor]->path;
}

cv::Mat EditHistory::CurrentStep() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  cv::Mat image;
  if (core_->cursor >= 0 &&
      core_->ImageInto(*core_->steps[core_->cursor], image) != StepResult::Stepped) {
    image.release();
  }
  return image;
}

int EditHistory::Count() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  return static_cast<int>(core_->steps.size());
}

int EditHistory::Cursor() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  return core_->cursor;
}

size_t EditHistory::HeldBytes() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  size_t total = 0;
  for (const std::shared_ptr<Step>& step : core_->steps) {
    total += step->compact ? step->compact->Bytes() : PixelBytes(step->pixels);
  }
  return total;
}

void EditHistory::OfferSpare(cv::Mat page) {
  if (!SoleOwner(page)) return;
  std::lock_guard<std::mutex> hold(core_->lock);
  core_->spare = std::move(page);
}

bool TakeHistoryStep(EditHistory& history, bool back, cv::Mat& shown, cv::Mat& source) {
  using StepResult = EditHistory::StepResult;
  // The step goes straight into the old source's buffer when no one else holds it.
  const bool reuseSource = SoleOwner(source);
  cv::Mat step = reuseSource ? std::move(source) : cv::Mat();
  const StepResult result = history.StepInto(back, step);
  if (result != StepResult::Stepped) {
    if (reuseSource) {
      source = std::move(step);
      if (result == StepResult::FailedAfterWriting) shown.copyTo(source);
    }
    return false;
  }
  // The displayed page gets its own copy: into its old buffer when no one else holds it (a
  // copy cannot fail, so the page is never left half written), else a new one.
  if (SoleOwner(shown) && SameShape(shown, step)) {
    step.copyTo(shown);
  } else {
    shown = step.clone();
  }
  cv::Mat left = std::move(source);  // empty when its buffer was reused above
  source = std::move(step);
  history.OfferSpare(std::move(left));
  return true;
}

void EditHistory::WaitForCompaction() const {
  std::unique_lock<std::mutex> hold(core_->lock);
  core_->changed.wait(hold, [&] { return core_->queue.empty() && !core_->working; });
}

}  // namespace editing
