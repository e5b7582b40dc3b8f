// The history's step order, cursor and capacity, with one-pixel pages whose value names them.
#include "editing/edit_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

cv::Mat Page(int value) { return cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(value)); }
int ValueOf(const cv::Mat& page) { return page.empty() ? -1 : page.at<cv::Vec3b>(0, 0)[0]; }

TEST(EditHistoryTest, EmptyHistoryStepsNowhere) {
  editing::EditHistory history;
  EXPECT_EQ(history.Cursor(), -1);
  EXPECT_FALSE(history.CanStepBack());
  EXPECT_FALSE(history.CanStepForward());
  EXPECT_EQ(history.CurrentStepPath(), "");
  EXPECT_TRUE(history.StepBack().empty());
  EXPECT_TRUE(history.StepForward().empty());
}

TEST(EditHistoryTest, UndoAndRedoWalkTheSteps) {
  editing::EditHistory history;
  history.RecordStep(Page(1), "p.png");  // P: the opened file
  EXPECT_FALSE(history.CanStepBack());
  history.RecordStep(Page(2), "p.png");  // Q: black and white
  ASSERT_TRUE(history.CanStepBack());
  EXPECT_EQ(ValueOf(history.StepBack()), 1);
  ASSERT_TRUE(history.CanStepForward());
  EXPECT_EQ(ValueOf(history.StepForward()), 2);
  EXPECT_FALSE(history.CanStepForward());
}

TEST(EditHistoryTest, StepAfterUndoGoesBeforeTheRedoSteps) {
  editing::EditHistory history;
  history.RecordStep(Page(1), "a.tif");  // P
  history.RecordStep(Page(2), "a.tif");  // Q
  history.StepBack();                    // P shown
  history.RecordStep(Page(3), "");       // R: steps P, R, Q
  EXPECT_EQ(history.Count(), 3);
  EXPECT_EQ(history.Cursor(), 1);
  EXPECT_EQ(history.CurrentStepPath(), "");
  ASSERT_TRUE(history.CanStepForward());
  EXPECT_EQ(ValueOf(history.StepForward()), 2);  // redo from R shows Q
  EXPECT_EQ(ValueOf(history.StepBack()), 3);
  EXPECT_EQ(ValueOf(history.StepBack()), 1);  // undo from R shows P
  EXPECT_EQ(history.CurrentStepPath(), "a.tif");
}

TEST(EditHistoryTest, EleventhStepDropsTheOldest) {
  editing::EditHistory history;
  for (int i = 0; i < 11; ++i) history.RecordStep(Page(i), "step" + std::to_string(i));
  EXPECT_EQ(history.Count(), 10);
  EXPECT_EQ(history.Cursor(), 9);
  EXPECT_EQ(history.CurrentStepPath(), "step10");
  int oldest = -1;
  while (history.CanStepBack()) oldest = ValueOf(history.StepBack());
  EXPECT_EQ(oldest, 1);  // step 0 is gone
}

// A full history after some undos: the furthest redo step makes room, so the page shown stays
// the one the new step's undo returns to, and the steps in between are kept.
TEST(EditHistoryTest, FullHistoryAfterUndoDropsTheFurthestRedoStep) {
  struct Case {
    int undos;
    std::vector<int> expected;  // steps after recording 100
  };
  const Case cases[] = {
      {9, {0, 100, 1, 2, 3, 4, 5, 6, 7, 8}},  // undone to the very first step
      {5, {0, 1, 2, 3, 4, 100, 5, 6, 7, 8}},
      {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 100}},  // the redo step 9 goes, none is left
  };
  for (const Case& c : cases) {
    editing::EditHistory history;
    for (int i = 0; i < 10; ++i) history.RecordStep(Page(i), "");
    for (int i = 0; i < c.undos; ++i) history.StepBack();
    const int shown = 9 - c.undos;
    history.RecordStep(Page(100), "");
    EXPECT_EQ(history.Cursor(), shown + 1) << c.undos << " undos";
    int first = ValueOf(history.StepBack());
    EXPECT_EQ(first, shown) << "undo returns to the page shown before";
    while (history.CanStepBack()) first = ValueOf(history.StepBack());
    std::vector<int> steps{first};
    while (history.CanStepForward()) steps.push_back(ValueOf(history.StepForward()));
    EXPECT_EQ(steps, c.expected) << c.undos << " undos";
    EXPECT_EQ(history.Count(), 10);
  }
}

TEST(EditHistoryTest, CapacityIsLimitedToTen) {
  EXPECT_EQ(editing::EditHistory(50).Capacity(), 10);
  editing::EditHistory small(2);
  for (int i = 0; i < 3; ++i) small.RecordStep(Page(i), "");
  EXPECT_EQ(small.Count(), 2);
  EXPECT_EQ(ValueOf(small.StepBack()), 1);
}

}  // namespace
