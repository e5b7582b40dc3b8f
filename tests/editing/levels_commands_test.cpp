// Blacken and whiten: the refusal rules, the stretch from the source, command order.
#include "editing/black_white.h"
#include "editing/levels.h"
#include "page_fixture.h"

namespace {

// The inherited destructor waits for the workers before the state and host members are destroyed,
// so work a test leaves running cannot outlive them.
class ShiftLevelsTest : public PageTest {};

TEST_F(ShiftLevelsTest, StepsAreRefusedWithinThreeOfEachOther) {
  struct Case {
    int low, high;
    bool blacken;
    int expectedLow, expectedHigh, result;
  };
  // Each row holds the starting levels, the command, the levels afterwards and the return value. A
  // refused step returns 0 and leaves both levels alone. An accepted one moves a single level by
  // 3, as when whitening 0..4 takes high from 4 to 1.
  const Case cases[] = {
      {0, 4, true, 3, 4, 1},   // 0 + 3 < 4
      {1, 4, true, 1, 4, 0},   // 1 + 3 = 4: refused
      {1, 4, false, 1, 4, 0},  // 1 < 4 - 3 fails: refused
      {0, 4, false, 0, 1, 1},  // 0 < 1
      {0, 255, false, 0, 252, 1}, {250, 255, true, 253, 255, 1}, {252, 255, true, 252, 255, 0},
  };
  OpenPage(GreyRow({100}));
  for (const Case& c : cases) {
    state.LevelLow = c.low;
    state.LevelHigh = c.high;
    EXPECT_EQ(c.blacken ? editing::Blacken(state) : editing::Whiten(state), c.result)
        << c.low << ".." << c.high << (c.blacken ? " blacken" : " whiten");
    EXPECT_EQ(state.LevelLow, c.expectedLow);
    EXPECT_EQ(state.LevelHigh, c.expectedHigh);
    editing::WaitForWorkers();
  }
}

// A return of 0 does not prove that the level stayed put: without a page it still goes from 0 to
// 3, or from 255 to 252.
TEST_F(ShiftLevelsTest, WithoutPageTheValueStillMoves) {
  EXPECT_EQ(editing::Blacken(state), 0);
  EXPECT_EQ(state.LevelLow, 3);
  EXPECT_EQ(editing::Whiten(state), 0);
  EXPECT_EQ(state.LevelHigh, 252);
}

TEST_F(ShiftLevelsTest, BlackenAfterBlackWhiteStretchesTheColourPage) {
  OpenPage(GreyRow({100, 200}));
  editing::ConvertToBlackWhite(state);
  editing::WaitForWorkers();
  state.FaxRendered = true;
  ASSERT_EQ(editing::Blacken(state), 1);
  editing::WaitForWorkers();
  // The stretch reads the colour source: 97 * 255 / 252 = 98.2 and 197 * 255 / 252 = 199.3.
  // Stretching the black and white picture could not give these greys.
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{98, 199}));
  EXPECT_FALSE(state.FaxRendered);
  EXPECT_EQ(Steps(), 3);
  EXPECT_TRUE(state.History->CanStepBack());
}

TEST_F(ShiftLevelsTest, QuickCommandsPublishInOrder) {
  OpenPage(cv::Mat(600, 800, CV_8UC3, cv::Scalar::all(128)));
  for (int i = 0; i < 8; ++i) editing::Blacken(state);  // LevelLow 24
  editing::WaitForWorkers();
  EXPECT_EQ(state.LevelLow, 24);
  // (128 - 24) * 255 / 231 = 114.8: the last command's result is what stays.
  EXPECT_EQ(Shown().at<cv::Vec3b>(0, 0), cv::Vec3b::all(115));
  // The opened page plus one step for each of the eight commands, so quick calls are not merged.
  EXPECT_EQ(Steps(), 9);
}

}  // namespace
