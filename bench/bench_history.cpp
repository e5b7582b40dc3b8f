// The edit history with ten steps of a 12-megapixel photograph (4000 x 3000, three channels):
// ten black-and-white steps (thresholds) and ten colour steps (levels). Reports the bytes the
// history holds once its steps are compact beside ten raw copies, and the time of one undo and
// one redo (the history's part: restoring the step's pixels). Goals: black and white far below
// the raw copies, colour at most half of them, undo and redo at most 30 ms each.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "editing/black_white.h"
#include "editing/compact_step.h"
#include "editing/edit_history.h"
#include "editing/levels.h"

namespace {

// Smooth gradients, shapes of several colours and sensor-like noise (uniform, +-3): neither
// flat colour, which any compressor swallows, nor pure noise, which none can.
const cv::Mat& Photo() {
  static const cv::Mat photo = [] {
    cv::Mat page(3000, 4000, CV_8UC3);
    for (int y = 0; y < page.rows; ++y) {
      cv::Vec3b* row = page.ptr<cv::Vec3b>(y);
      for (int x = 0; x < page.cols; ++x) {
        row[x] = cv::Vec3b(static_cast<uint8_t>(40 + x / 25), static_cast<uint8_t>(30 + y / 20),
                           static_cast<uint8_t>(90 + (x + y) / 60));
      }
    }
    cv::theRNG().state = 2026;
    for (int i = 0; i < 40; ++i) {
      const cv::Point centre(cv::theRNG().uniform(0, 4000), cv::theRNG().uniform(0, 3000));
      const cv::Scalar colour(cv::theRNG().uniform(0, 256), cv::theRNG().uniform(0, 256),
                              cv::theRNG().uniform(0, 256));
      cv::circle(page, centre, cv::theRNG().uniform(50, 600), colour, -1, cv::LINE_AA);
    }
    cv::GaussianBlur(page, page, cv::Size(0, 0), 3);
    cv::Mat noise(page.size(), CV_16SC3);
    cv::randu(noise, cv::Scalar::all(-3), cv::Scalar::all(4));
    cv::Mat noisy;
    cv::add(page, noise, noisy, cv::noArray(), CV_8UC3);
    return noisy;
  }();
  return photo;
}

std::vector<cv::Mat> BlackWhiteSteps() {
  std::vector<cv::Mat> steps;
  for (int i = 0; i < 10; ++i) {
    cv::Mat out;
    editing::BlackWhite(Photo(), 80 + 8 * i, out);
    steps.push_back(out);
  }
  return steps;
}

std::vector<cv::Mat> ColourSteps() {
  std::vector<cv::Mat> steps;
  for (int i = 0; i < 10; ++i) {
    cv::Mat out = Photo().clone();
    editing::ApplyLevels(out, 3 * i, 255 - 2 * i);
    steps.push_back(out);
  }
  return steps;
}

// Records the ten steps, waits until they are compact, and reports their memory.
void Record(benchmark::State& state, editing::EditHistory& history,
            const std::vector<cv::Mat>& steps) {
  for (const cv::Mat& step : steps) history.RecordStep(step.clone(), "photo.jpg");
  history.WaitForCompaction();
  const double raw = 10.0 * Photo().total() * Photo().elemSize();
  state.counters["raw_MB"] = raw / 1e6;
  state.counters["held_MB"] = history.HeldBytes() / 1e6;
  state.counters["held_share"] = history.HeldBytes() / raw;
}

// One iteration is one undo (arg 0) or one redo (arg 1) as the command does it (the step's
// pixels into the displayed page and the source, TakeHistoryStep), walking the whole history
// back and forth; the walk in the other direction is not timed.
void WalkHistory(benchmark::State& state, const std::vector<cv::Mat>& steps) {
  editing::EditHistory history;
  Record(state, history, steps);
  cv::Mat shown = steps.back().clone();
  cv::Mat source = steps.back().clone();
  const bool redo = state.range(0) == 1;
  for (auto _ : state) {
    if (redo ? !history.CanStepForward() : !history.CanStepBack()) {
      state.PauseTiming();
      while (TakeHistoryStep(history, redo, shown, source)) {
      }
      state.ResumeTiming();
    }
    TakeHistoryStep(history, !redo, shown, source);
    benchmark::DoNotOptimize(shown.data);
  }
  state.SetLabel(redo ? "redo" : "undo");
}

// The first undo after an edit: the history holds no spare page yet, so the restored step
// lands in a fresh page (its page faults included).
void FirstUndo(benchmark::State& state, const std::vector<cv::Mat>& steps) {
  editing::EditHistory history;
  Record(state, history, steps);
  for (auto _ : state) {
    state.PauseTiming();
    cv::Mat shown = steps.back().clone();
    cv::Mat source = steps.back().clone();
    if (!history.CanStepBack()) {
      while (history.CanStepForward()) history.StepForward();
    }
    history.RecordStep(steps.back().clone(), "photo.jpg");  // an edit: the spare goes
    history.WaitForCompaction();
    history.StepBack();
    state.ResumeTiming();
    TakeHistoryStep(history, true, shown, source);
    benchmark::DoNotOptimize(shown.data);
  }
}

void BM_HistoryBlackWhite(benchmark::State& state) { WalkHistory(state, BlackWhiteSteps()); }
void BM_HistoryColour(benchmark::State& state) { WalkHistory(state, ColourSteps()); }
void BM_FirstUndo(benchmark::State& state) {
  FirstUndo(state, state.range(0) == 0 ? BlackWhiteSteps() : ColourSteps());
  state.SetLabel(state.range(0) == 0 ? "black and white" : "colour");
}

// The restoring alone: one compact step of each kind into a page whose memory is already
// mapped, without the page faults of a fresh 36 MB page (BM_FreshPage).
void BM_RestoreInto(benchmark::State& state) {
  const cv::Mat step = state.range(0) == 0 ? BlackWhiteSteps()[5] : ColourSteps()[5];
  const editing::CompactStep compact = editing::CompactImage(step);
  cv::Mat page(step.size(), step.type());
  for (auto _ : state) {
    RestoreImageInto(compact, page);
    benchmark::DoNotOptimize(page.data);
  }
  state.SetLabel(state.range(0) == 0 ? "black and white" : "colour");
}

// A new 12-megapixel page written once: the page faults every undo pays for its new page
// (the history's restore as well as the plain copy undo made before).
void BM_FreshPage(benchmark::State& state) {
  for (auto _ : state) {
    cv::Mat page(Photo().size(), Photo().type());
    page.setTo(cv::Scalar::all(1));
    benchmark::DoNotOptimize(page.data);
  }
}

// What undo cost before: the step handed out as it was held (a plain copy for comparison).
void BM_CopyPage(benchmark::State& state) {
  cv::Mat dst(Photo().size(), Photo().type());
  for (auto _ : state) {
    Photo().copyTo(dst);
    benchmark::DoNotOptimize(dst.data);
  }
}

}  // namespace

BENCHMARK(BM_HistoryBlackWhite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryColour)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstUndo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RestoreInto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyPage)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
