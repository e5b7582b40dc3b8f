// The levels dialog on the offscreen platform: starting positions, live preview steps,
// "确定" and "取消".
#include "editing/levels_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>

#include "editing/levels.h"
#include "page_fixture.h"

namespace {

class LevelsDialogTest : public PageTest {
 protected:
  void SetUp() override {
    OpenPage(GreyRow({25, 100, 200}));
    state.LevelLow = 30;  // the dialog opens at 0/255 whatever these hold
    state.LevelHigh = 90;
  }
  // Looks a button up by object name, where id 1 confirms and id 2 cancels. The result is null if
  // no such child exists, and callers use it unchecked.
  QPushButton* Button(editing::LevelsDialog& dialog, int id) {
    return dialog.findChild<QPushButton*>(QStringLiteral("control%1").arg(id));
  }
};

TEST_F(LevelsDialogTest, OpensAtZeroAndFullWithItsTexts) {
  editing::LevelsDialog dialog(nullptr, state);
  EXPECT_EQ(dialog.windowTitle(), "色阶");
  auto* low = dialog.findChild<QSlider*>("control1026");
  auto* high = dialog.findChild<QSlider*>("control1027");
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(low->value(), 0);
  EXPECT_EQ(high->value(), 255);
  EXPECT_EQ(low->maximum(), 255);
  EXPECT_EQ(high->minimum(), 0);
  EXPECT_EQ(Button(dialog, 1)->text(), "确定");
  EXPECT_EQ(Button(dialog, 2)->text(), "取消");
  EXPECT_EQ(Steps(), 1);  // opening records nothing
}

// The picture is read straight after setValue with no wait for workers, so the preview and its
// history step must be complete when the slider call returns.
TEST_F(LevelsDialogTest, MovingTheLowThumbPreviewsAndRecords) {
  editing::LevelsDialog dialog(nullptr, state);
  dialog.show();
  dialog.LowSlider()->setValue(50);
  EXPECT_EQ(state.LevelLow, 50);
  EXPECT_EQ(state.LevelHigh, 255);
  // (v - 50) * 255 / 205: 25 -> 0, 100 -> 62.2, 200 -> 186.6
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 62, 187}));
  EXPECT_EQ(Steps(), 2);
  // Each preview starts from the source, not from the last preview. Grey 100 gives 52 here, while
  // stretching the earlier 62 again would give about 3.
  dialog.LowSlider()->setValue(60);
  EXPECT_EQ(Steps(), 3);
  Button(dialog, 1)->click();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 52, 183}));  // low 60: 40 * 255 / 195 = 52.3
}

// Cancelling puts the picture back but rolls back neither the levels nor the history. The two
// slider moves stay as steps 2 and 3 after the opening step, and the restore adds none.
TEST_F(LevelsDialogTest, CancelRestoresThePictureAndKeepsTheSteps) {
  editing::LevelsDialog dialog(nullptr, state);
  dialog.show();
  dialog.LowSlider()->setValue(50);
  dialog.HighSlider()->setValue(150);
  ASSERT_EQ(Steps(), 3);
  Button(dialog, 2)->click();
  EXPECT_EQ(dialog.result(), 2);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{25, 100, 200}));
  EXPECT_EQ(state.LevelLow, 50);  // the last values read stay
  EXPECT_EQ(state.LevelHigh, 150);
  EXPECT_EQ(Steps(), 3);
  // The history still stands at the 50..150 preview, so one undo lands on the preview before it,
  // low 50 with high 255, and not on the opened page.
  editing::UndoEdit(state);  // back through the previews recorded meanwhile
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{0, 62, 187}));
}

// An empty or reversed range is still stored in the state, but it produces no picture and no
// history step.
TEST_F(LevelsDialogTest, HighAtOrBelowLowChangesNothing) {
  editing::LevelsDialog dialog(nullptr, state);
  dialog.show();
  dialog.HighSlider()->setValue(0);  // high 0 = low 0
  EXPECT_EQ(state.LevelHigh, 0);
  EXPECT_EQ(Steps(), 1);
  dialog.LowSlider()->setValue(10);  // high below low
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{25, 100, 200}));
}

TEST_F(LevelsDialogTest, EscapeRestoresLikeCancel) {
  editing::LevelsDialog dialog(nullptr, state);
  dialog.show();
  dialog.LowSlider()->setValue(50);
  // sendEvent delivers the key before it returns, so the result can be checked at once. Escape
  // must give the same code 2 as the cancel button.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  EXPECT_EQ(dialog.result(), 2);
  EXPECT_EQ(Row0(Shown()), (std::vector<int>{25, 100, 200}));
}

// Uses plain TEST because the fixture would open a page in SetUp. This state has neither page nor
// host, and the call has to return 0 by itself.
TEST(LevelsDialogWithoutPageTest, DoesNotOpen) {
  view::AppState state;
  EXPECT_EQ(editing::RunLevelsDialog(nullptr, state), 0);
}

}  // namespace
