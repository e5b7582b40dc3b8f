// The history keeps its steps compact: pixels come back exactly after undo and redo, memory
// drops once steps are compacted, and failures of memory leave a usable history.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "editing/compact_step.h"
#include "editing/edit_history.h"
#include "support/message_recorder.h"

namespace {

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  return a.empty() || cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF) == 0;
}

size_t RawBytes(const cv::Mat& page) { return page.total() * page.elemSize(); }

// Gradients and noise that differ with `seed`, so neighbouring steps are told apart.
cv::Mat PhotoPage(int width, int height, int type, int seed) {
  cv::Mat page(height, width, type);
  const int cn = page.channels();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = page.ptr<uint8_t>(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < cn; ++c) {
        row[x * cn + c] = static_cast<uint8_t>((x * (c + 1) + y * seed) / 5);
      }
    }
  }
  cv::Mat noise(height, width, type);
  cv::theRNG().state = seed;
  cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(4));
  return page + noise;
}

// The photo thresholded at `level`, as the black-and-white commands leave a page.
cv::Mat Thresholded(const cv::Mat& photo, int level) {
  cv::Mat bw;
  cv::threshold(photo, bw, level, 255, cv::THRESH_BINARY);
  cv::Mat grey;
  cv::cvtColor(bw, grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, grey, 254, 255, cv::THRESH_BINARY);
  cv::cvtColor(grey, bw, cv::COLOR_GRAY2BGR);
  return bw;
}

// Steps of every kind a page can be: colour, black and white, grey, four channels, odd sizes.
std::vector<cv::Mat> MixedSteps() {
  const cv::Mat photo = PhotoPage(321, 203, CV_8UC3, 1);
  cv::Mat grey;
  cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
  cv::Mat four;
  cv::cvtColor(photo, four, cv::COLOR_BGR2BGRA);
  return {photo,
          Thresholded(photo, 90),
          Thresholded(photo, 120),
          grey,
          four,
          PhotoPage(203, 321, CV_8UC3, 2),  // rotated
          PhotoPage(77, 33, CV_8UC3, 3),    // cropped
          Thresholded(PhotoPage(1, 9, CV_8UC3, 4), 100),
          PhotoPage(9, 1, CV_8UC1, 5),
          Thresholded(PhotoPage(999, 101, CV_8UC3, 6), 110)};
}

// Records clones so the test keeps the originals untouched.
void RecordAll(editing::EditHistory& history, const std::vector<cv::Mat>& pages) {
  for (size_t i = 0; i < pages.size(); ++i) {
    history.RecordStep(pages[i].clone(), "step" + std::to_string(i));
  }
}

void ExpectFullRoundTrip(editing::EditHistory& history, const std::vector<cv::Mat>& pages,
                         const std::string& when) {
  const int last = static_cast<int>(pages.size()) - 1;
  ASSERT_EQ(history.Cursor(), last) << when;
  for (int i = last - 1; i >= 0; --i) {
    ASSERT_TRUE(history.CanStepBack()) << when;
    EXPECT_TRUE(SameBytes(history.StepBack(), pages[i])) << when << ": undo to step " << i;
    EXPECT_EQ(history.CurrentStepPath(), "step" + std::to_string(i)) << when;
  }
  EXPECT_FALSE(history.CanStepBack());
  for (int i = 1; i <= last; ++i) {
    ASSERT_TRUE(history.CanStepForward()) << when;
    EXPECT_TRUE(SameBytes(history.StepForward(), pages[i])) << when << ": redo to step " << i;
  }
  EXPECT_TRUE(SameBytes(history.CurrentStep(), pages[last])) << when;
}

TEST(EditHistoryCompactTest, UndoAndRedoGiveBackEveryStepExactly) {
  const std::vector<cv::Mat> pages = MixedSteps();
  {
    editing::EditHistory history;
    RecordAll(history, pages);
    ExpectFullRoundTrip(history, pages, "while compacting");
  }
  editing::EditHistory history;
  RecordAll(history, pages);
  history.WaitForCompaction();
  ExpectFullRoundTrip(history, pages, "compacted");
  ExpectFullRoundTrip(history, pages, "second round");
}

TEST(EditHistoryCompactTest, CompactedStepsHoldLessMemory) {
  const cv::Mat photo = PhotoPage(800, 600, CV_8UC3, 1);
  struct Case {
    std::string name;
    std::vector<cv::Mat> pages;
    double mostOfRaw;  // share of ten raw copies the history may hold
  };
  std::vector<cv::Mat> blackWhite, colour;
  for (int i = 0; i < 10; ++i) {
    blackWhite.push_back(Thresholded(photo, 60 + 12 * i));
    colour.push_back(PhotoPage(800, 600, CV_8UC3, i + 1));
  }
  const Case cases[] = {{"black and white", blackWhite, 1.0 / 24 + 0.001}, {"colour", colour, 0.5}};
  for (const Case& c : cases) {
    editing::EditHistory history;
    RecordAll(history, c.pages);
    history.WaitForCompaction();
    const size_t raw = RawBytes(photo) * 10;
    EXPECT_GT(history.HeldBytes(), 0u) << c.name;
    EXPECT_LE(history.HeldBytes(), raw * c.mostOfRaw) << c.name;
    // Stepping around restores pixels for the caller without keeping them.
    while (history.CanStepBack()) history.StepBack();
    EXPECT_LE(history.HeldBytes(), raw * c.mostOfRaw) << c.name;
  }
}

// Holds every compaction at its start until Release(); a test waits for the first one. The
// state is shared with the hook, which a compaction thread may still be running afterwards.
class CompactionGate {
 public:
  CompactionGate() : gate_(std::make_shared<Gate>()) {
    editing::SetCompactFaultHook([gate = gate_](const char* where) {
      if (std::string(where) != "compact") return;
      std::unique_lock<std::mutex> hold(gate->lock);
      ++gate->waiting;
      gate->changed.notify_all();
      gate->changed.wait(hold, [&] { return gate->open; });
    });
  }
  ~CompactionGate() {
    Release();
    editing::SetCompactFaultHook(nullptr);
  }
  void WaitUntilHeld() {
    std::unique_lock<std::mutex> hold(gate_->lock);
    gate_->changed.wait(hold, [&] { return gate_->waiting > 0; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(gate_->lock);
    gate_->open = true;
    gate_->changed.notify_all();
  }

 private:
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;
  };
  std::shared_ptr<Gate> gate_;
};

TEST(EditHistoryCompactTest, UndoToAStepStillBeingCompactedDoesNotWaitForIt) {
  const cv::Mat first = PhotoPage(300, 200, CV_8UC3, 1);
  const cv::Mat second = PhotoPage(300, 200, CV_8UC3, 2);
  editing::EditHistory history;
  CompactionGate gate;
  history.RecordStep(first.clone(), "a");
  gate.WaitUntilHeld();  // the first step's compaction has begun and stands still
  history.RecordStep(second.clone(), "b");
  EXPECT_EQ(history.HeldBytes(), 2 * RawBytes(first)) << "full pixels kept until compacted";
  // Would hang here if undo waited for the held compaction.
  EXPECT_TRUE(SameBytes(history.StepBack(), first));
  EXPECT_TRUE(SameBytes(history.StepForward(), second));
  gate.Release();
  history.WaitForCompaction();
  EXPECT_LT(history.HeldBytes(), 2 * RawBytes(first));
  EXPECT_TRUE(SameBytes(history.StepBack(), first));
}

// Waits (without a time limit on what is checked) for the compaction thread's box.
std::vector<std::string> TextsAfterReport(const MessageRecorder& recorder) {
  for (int i = 0; i < 1000 && recorder.Texts().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return recorder.Texts();
}

TEST(EditHistoryCompactTest, OutOfMemoryWhileCompactingKeepsTheStepAndReportsIt) {
  MessageRecorder recorder;
  editing::SetCompactFaultHook([](const char* where) {
    if (std::string(where) == "compact") throw std::bad_alloc();
  });
  const std::vector<cv::Mat> pages = MixedSteps();
  editing::EditHistory history;
  RecordAll(history, pages);
  history.WaitForCompaction();
  editing::SetCompactFaultHook(nullptr);
  size_t raw = 0;
  for (const cv::Mat& page : pages) raw += RawBytes(page);
  EXPECT_EQ(history.HeldBytes(), raw);
  const std::vector<std::string> texts = TextsAfterReport(recorder);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "操作未能完成：std::bad_alloc");
  EXPECT_EQ(recorder.Messages()[0].caption, "提示");
  EXPECT_FALSE(recorder.Messages()[0].owned) << "raised off the UI thread: no owner";
  ExpectFullRoundTrip(history, pages, "after failed compaction");
  history.RecordStep(pages[0].clone(), "again");  // later steps compact again
  history.WaitForCompaction();
  EXPECT_LT(history.HeldBytes(), raw);
}

TEST(EditHistoryCompactTest, OutOfMemoryWhileRestoringLeavesTheCursorAndReportsIt) {
  MessageRecorder recorder;
  const cv::Mat first = PhotoPage(300, 200, CV_8UC3, 1);
  const cv::Mat second = Thresholded(first, 100);
  editing::EditHistory history;
  history.RecordStep(first.clone(), "a");
  history.RecordStep(second.clone(), "b");
  history.WaitForCompaction();
  editing::SetCompactFaultHook([](const char* where) {
    if (std::string(where) == "restore") throw std::bad_alloc();
  });
  EXPECT_TRUE(history.StepBack().empty());
  editing::SetCompactFaultHook(nullptr);
  EXPECT_EQ(history.Cursor(), 1);
  EXPECT_EQ(history.CurrentStepPath(), "b");
  const std::vector<std::string> texts = TextsAfterReport(recorder);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "操作未能完成：std::bad_alloc");
  EXPECT_FALSE(recorder.Messages()[0].owned);
  EXPECT_TRUE(SameBytes(history.StepBack(), first));  // usable once memory is back
  EXPECT_TRUE(SameBytes(history.StepForward(), second));
}

// A worker records while another thread undoes and redoes: every image handed out is one of
// the recorded pages, whole, and the history ends consistent.
TEST(EditHistoryCompactTest, RecordingAndUndoingFromTwoThreads) {
  std::vector<cv::Mat> pages;
  for (int i = 0; i < 12; ++i) {
    pages.push_back(i % 2 ? Thresholded(PhotoPage(160, 120, CV_8UC3, i + 1), 100)
                          : PhotoPage(160, 120, CV_8UC3, i + 1));
  }
  auto matchesSomePage = [&](const cv::Mat& image) {
    for (const cv::Mat& page : pages) {
      if (SameBytes(image, page)) return true;
    }
    return false;
  };
  auto history = std::make_unique<editing::EditHistory>();
  history->RecordStep(pages[0].clone(), "0");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread worker([&] {
    for (int round = 0; round < 40; ++round) {
      history->RecordStep(pages[round % pages.size()].clone(), std::to_string(round));
    }
    done = true;
  });
  int moves = 0;
  while (!done || moves < 20) {
    const cv::Mat image = moves % 3 == 2 ? history->StepForward() : history->StepBack();
    if (!image.empty() && !matchesSomePage(image)) ++wrong;
    ++moves;
  }
  worker.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(history->Count(), 10);
  history->RecordStep(pages[1].clone(), "last");
  history.reset();  // dropped while its thread may still be compacting
}

}  // namespace

namespace {

// The displayed page and the source as undo leaves them, walking a whole mixed history back and
// forth through TakeHistoryStep: exact pixels every time, separate buffers for the two.
TEST(TakeHistoryStepTest, WalksTheWholeHistoryExactly) {
  const std::vector<cv::Mat> pages = MixedSteps();
  editing::EditHistory history;
  RecordAll(history, pages);
  history.WaitForCompaction();
  cv::Mat shown = pages.back().clone();
  cv::Mat source = pages.back().clone();
  for (int round = 0; round < 2; ++round) {
    for (int i = static_cast<int>(pages.size()) - 2; i >= 0; --i) {
      ASSERT_TRUE(TakeHistoryStep(history, true, shown, source));
      EXPECT_TRUE(SameBytes(shown, pages[i])) << "undo to " << i;
      EXPECT_TRUE(SameBytes(source, pages[i])) << "undo to " << i;
      EXPECT_NE(shown.data, source.data);
    }
    EXPECT_FALSE(TakeHistoryStep(history, true, shown, source));
    for (size_t i = 1; i < pages.size(); ++i) {
      ASSERT_TRUE(TakeHistoryStep(history, false, shown, source));
      EXPECT_TRUE(SameBytes(shown, pages[i])) << "redo to " << i;
      EXPECT_TRUE(SameBytes(source, pages[i])) << "redo to " << i;
    }
  }
}

// Undo writes into the page's old buffers when no one else holds them, and leaves the pixels of
// a buffer someone still holds (a painter, a worker) alone.
TEST(TakeHistoryStepTest, ReusesOnlyBuffersNoOneElseHolds) {
  const cv::Mat first = PhotoPage(300, 200, CV_8UC3, 1);
  const cv::Mat second = PhotoPage(300, 200, CV_8UC3, 2);
  const cv::Mat third = Thresholded(first, 100);
  editing::EditHistory history;
  RecordAll(history, {first, second, third});
  history.WaitForCompaction();

  cv::Mat shown = third.clone();
  cv::Mat source = first.clone();
  const uint8_t* shownBuffer = shown.data;
  const uint8_t* sourceBuffer = source.data;
  ASSERT_TRUE(TakeHistoryStep(history, true, shown, source));
  EXPECT_EQ(shown.data, shownBuffer) << "the displayed page's buffer is reused";
  EXPECT_EQ(source.data, sourceBuffer) << "the step is restored into the source's buffer";
  EXPECT_TRUE(SameBytes(shown, second));
  EXPECT_TRUE(SameBytes(source, second));

  const cv::Mat painterHolds = shown;  // a header taken by someone else
  const cv::Mat workerHolds = source;
  ASSERT_TRUE(TakeHistoryStep(history, true, shown, source));
  EXPECT_NE(shown.data, painterHolds.data);
  EXPECT_NE(source.data, workerHolds.data);
  EXPECT_TRUE(SameBytes(painterHolds, second)) << "a held page keeps its pixels";
  EXPECT_TRUE(SameBytes(workerHolds, second));
  EXPECT_TRUE(SameBytes(shown, first));
  EXPECT_TRUE(SameBytes(source, first));
}

TEST(TakeHistoryStepTest, OutOfMemoryLeavesThePageAsItWas) {
  MessageRecorder recorder;
  const cv::Mat first = PhotoPage(300, 200, CV_8UC3, 1);
  const cv::Mat second = PhotoPage(300, 200, CV_8UC3, 2);
  editing::EditHistory history;
  RecordAll(history, {first, second});
  history.WaitForCompaction();
  cv::Mat shown = second.clone();
  cv::Mat source = second.clone();
  editing::SetCompactFaultHook([](const char* where) {
    if (std::string(where) == "restore") throw std::bad_alloc();
  });
  EXPECT_FALSE(TakeHistoryStep(history, true, shown, source));
  editing::SetCompactFaultHook(nullptr);
  EXPECT_TRUE(SameBytes(shown, second));
  EXPECT_TRUE(SameBytes(source, second));
  EXPECT_EQ(history.Cursor(), 1);
  TextsAfterReport(recorder);
  ASSERT_TRUE(TakeHistoryStep(history, true, shown, source));
  EXPECT_TRUE(SameBytes(source, first));
}

}  // namespace
