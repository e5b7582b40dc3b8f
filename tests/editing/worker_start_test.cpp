// Worker starts: the busy form counts its worker and posts MSG_BUSY first, the quiet form
// neither; workers run their page work one at a time in command order; WaitForWorkers returns
// only after every body has finished.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "page_fixture.h"
#include "resources/window_messages.h"

namespace {

class WorkerStartTest : public PageTest {};

TEST_F(WorkerStartTest, BusyFormCountsAndPostsTheIndicatorBeforeTheBodyRuns) {
  std::atomic<int> postedBeforeBody{-1};
  std::atomic<int> countInBody{-1};
  editing::StartBusyWorker(state, [&] {
    postedBeforeBody = static_cast<int>(host.PostedMessages().size());
    countInBody = state.BusyWorkers.load();
  });
  editing::WaitForWorkers();
  EXPECT_EQ(postedBeforeBody, 1);
  EXPECT_EQ(countInBody, 1);
  EXPECT_TRUE(state.WorkerDone());
  EXPECT_EQ(host.PostedMessages(), std::vector<int>{MSG_BUSY});
}

TEST_F(WorkerStartTest, QuietFormPostsNothingAndWaitCoversEveryWorker) {
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i) {
    editing::StartQuietWorker(state, [&finished, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 * (4 - i)));
      ++finished;
    });
  }
  editing::WaitForWorkers();
  EXPECT_EQ(finished, 4);
  EXPECT_TRUE(host.PostedMessages().empty());
  EXPECT_TRUE(state.WorkerDone());
}

// Busy and quiet workers alike run one at a time in the order they were started, however long
// each takes; none overlaps another.
TEST_F(WorkerStartTest, WorkersRunOneAtATimeInCommandOrder) {
  std::mutex lock;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 4; ++i) {
      const int id = round * 4 + i;
      auto body = [&, id] {
        if (++inside > 1) overlapped = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((id * 7) % 5)));
        {
          std::lock_guard<std::mutex> hold(lock);
          order.push_back(id);
        }
        --inside;
      };
      if (i % 2) {
        editing::StartBusyWorker(state, body);
      } else {
        editing::StartQuietWorker(state, body);
      }
    }
  }
  editing::WaitForWorkers();
  ASSERT_EQ(order.size(), 80u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(state.WorkerDone());
}

// A worker that goes on after its page work (the send worker's dialog) ends its turn first: the
// indicator may close and the next worker runs while it still waits.
TEST_F(WorkerStartTest, EndPageWorkLetsTheNextWorkerRunAndTheIndicatorClose) {
  std::atomic<bool> release{false};
  std::atomic<bool> secondRan{false};
  std::atomic<int> countAfterEnd{-1};
  editing::StartBusyWorker(state, [&] {
    editing::EndPageWork();
    editing::EndPageWork();  // a second call changes nothing
    countAfterEnd = state.BusyWorkers.load();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  editing::StartQuietWorker(state, [&] { secondRan = true; });
  for (int i = 0; i < 5000 && !secondRan; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(secondRan) << "the second worker waited for the first one's whole body";
  EXPECT_EQ(countAfterEnd, 0);
  release = true;
  editing::WaitForWorkers();
  EXPECT_EQ(state.BusyWorkers, 0);
}

TEST_F(WorkerStartTest, AThrowingBodyStillEndsItsTurn) {
  std::atomic<bool> nextRan{false};
  editing::StartBusyWorker(state, [] { throw std::runtime_error("boom"); });
  editing::StartQuietWorker(state, [&] { nextRan = true; });
  editing::WaitForWorkers();
  EXPECT_TRUE(nextRan);
  EXPECT_TRUE(state.WorkerDone());
}

TEST_F(WorkerStartTest, BusyFormWithoutWindowStillRuns) {
  state.Host = nullptr;
  std::atomic<bool> ran{false};
  editing::StartBusyWorker(state, [&] { ran = true; });
  editing::WaitForWorkers();
  EXPECT_TRUE(ran);
}

}  // namespace
