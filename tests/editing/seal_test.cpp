// Seals: the blend, the tracker size, and placing and stamping a seal picture from a file on a
// whole AppState.
#include "editing/seal.h"

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "editing/crop.h"
#include "page_fixture.h"
#include "support/message_recorder.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace {

// Counts differing bytes, not pixels: reshape(1) lays the channels side by side because
// countNonZero accepts a single channel only. A size or type mismatch gives -1, which cannot pass
// for the 0 of equal pictures.
int DifferingBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return -1;
  return cv::countNonZero(a.reshape(1) != b.reshape(1));
}

// Takes width before height, the reverse of the rows-then-columns order of the cv::Mat
// constructor.
cv::Mat Solid(int width, int height, cv::Scalar bgr) {
  return cv::Mat(height, width, CV_8UC3, bgr);
}

TEST(BlendSealTest, MixesHalfAndHalfRoundingToNearest) {
  struct Case {
    cv::Scalar page, seal, expected;
  };
  // Exact halves go to the even neighbour: (0 + 255) / 2 = 127.5 becomes 128, but (30 + 91) / 2 =
  // 60.5 becomes 60.
  const Case cases[] = {
      {cv::Scalar::all(0), cv::Scalar::all(255), cv::Scalar::all(128)},          // white over black
      {cv::Scalar::all(255), cv::Scalar(0, 0, 255), cv::Scalar(128, 128, 255)},  // red on paper
      {cv::Scalar(10, 20, 30), cv::Scalar(30, 60, 91), cv::Scalar(20, 40, 60)},  // 60.5: even
  };
  for (const Case& c : cases) {
    // The blend changes the page in place, so every case starts with a new one.
    cv::Mat page = Solid(4, 3, c.page);
    EXPECT_EQ(editing::BlendSeal(page, Solid(2, 2, c.seal), cv::Point(1, 1)), cv::Rect(1, 1, 2, 2));
    EXPECT_EQ(page.at<cv::Vec3b>(1, 1), cv::Vec3b(c.expected[0], c.expected[1], c.expected[2]));
    EXPECT_EQ(page.at<cv::Vec3b>(0, 0), cv::Vec3b(c.page[0], c.page[1], c.page[2]));  // outside
  }
}

// The second blend works on the result of the first: 40 and 200 give 120, then 120 and 200 give
// 160.
TEST(BlendSealTest, TwiceGivesAQuarterPageAndThreeQuartersSeal) {
  cv::Mat page = Solid(3, 3, cv::Scalar::all(40));
  const cv::Mat seal = Solid(3, 3, cv::Scalar::all(200));
  editing::BlendSeal(page, seal, cv::Point(0, 0));
  editing::BlendSeal(page, seal, cv::Point(0, 0));
  EXPECT_EQ(page.at<cv::Vec3b>(2, 2), cv::Vec3b(160, 160, 160));  // 0.25 * 40 + 0.75 * 200
}

TEST(BlendSealTest, ASealPastTheEdgesIsClippedToThePage) {
  cv::Mat page = Solid(10, 8, cv::Scalar::all(0));
  cv::Mat seal(4, 4, CV_8UC3);
  for (int y = 0; y < 4; ++y) {
    // Every seal pixel gets its own value, so one page pixel tells which seal pixel landed on it.
    // Multiples of 16 halve exactly, which keeps rounding out of the check.
    for (int x = 0; x < 4; ++x) seal.at<cv::Vec3b>(y, x) = cv::Vec3b::all(16 * (4 * y + x));
  }
  // The page is 10 wide and 8 high, so from (8, 6) only two columns and two rows fit. Page pixel
  // (9, 7) takes seal pixel (1, 1), 80 over black, giving 40.
  EXPECT_EQ(editing::BlendSeal(page, seal, cv::Point(8, 6)),
            cv::Rect(8, 6, 2, 2));                     // right, bottom
  EXPECT_EQ(page.at<cv::Vec3b>(7, 9)[0], 16 * 5 / 2);  // seal pixel (1, 1)
  // Three columns and two rows fall outside, so page pixel (0, 1) must take seal pixel (3, 3), 240
  // halved to 120. Clipping that failed to shift the start within the seal would read another
  // pixel. The first blend did not touch this column, so it is still black.
  EXPECT_EQ(editing::BlendSeal(page, seal, cv::Point(-3, -2)), cv::Rect(0, 0, 1, 2));  // left, top
  EXPECT_EQ(page.at<cv::Vec3b>(1, 0)[0], 16 * 15 / 2);                    // seal pixel (3, 3)
  EXPECT_TRUE(editing::BlendSeal(page, seal, cv::Point(10, 0)).empty());  // wholly off the page
}

TEST(SealTrackerSizeTest, KeepsTheSealsSizeRelativeToThePage) {
  // The page is shown 793 x 1123, so 200 * 793 / 1700 = 93.3 and 100 * 1123 / 2400 = 46.8. The
  // expected 46 shows that the size is truncated, not rounded.
  EXPECT_EQ(editing::SealTrackerSize({200, 100}, {1700, 2400}, view::ViewRect{103, 55, 896, 1178}),
            cv::Size(93, 46));
  EXPECT_EQ(editing::SealTrackerSize({200, 100}, {600, 400}, view::ViewRect{103, 55, 703, 455}),
            cv::Size(200, 100));
}

// A black 600 x 400 page shown at 100 % from (103, 55), and seal pictures written as files.
class SealCommandTest : public PageTest {
 protected:
  // These repeat the page position set by the PageTest constructor. With the page unscrolled and
  // at full size, canvas point (kLeft + 200, kTop + 100) is page pixel (200, 100).
  static constexpr int kLeft = 103;
  static constexpr int kTop = 55;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Kept as the unstamped reference that later comparisons and the undo check rely on.
    page = Solid(600, 400, cv::Scalar::all(0));
    OpenPage(page, "page.png");
    // PageTest leaves this hook unset, so it is connected here to the editing code that applies a
    // tracker.
    state.ApplyTrackerEdit = [](view::AppState& s) { editing::ApplyTrackerEdit(s); };
  }
  std::string SealFile(const cv::Mat& seal, const char* name = "seal.png") {
    const std::string path = dir.filePath(name).toStdString();
    // EXPECT is needed because the ASSERT macros return without a value and do not compile in a
    // function that returns one. PNG is lossless, so the seal read back can be compared byte for
    // byte.
    EXPECT_TRUE(cv::imwrite(path, seal));
    return path;
  }
  // Moves the seal tracker so its top-left corner is on canvas point (x, y).
  void MoveTrackerTo(int x, int y) {
    // A tracker must be active, since the pointer is used unchecked. The box keeps its width and
    // height and only its corner moves.
    view::CAdvTracker& t = *state.ActiveTracker;
    const view::ViewRect r = t.Rect();
    t.SetBox(view::ViewRect{x, y, x + r.Width(), y + r.Height()});
  }

  QTemporaryDir dir;
  cv::Mat page;
  MessageRecorder messages;
};

TEST_F(SealCommandTest, WithoutAPageItSaysSoBeforeAskingForAFile) {
  // A separate state is needed because SetUp has already opened a page in the fixture's own. The
  // flag set by the file callback shows that the refusal comes before the question.
  view::AppState empty;
  bool asked = false;
  EXPECT_EQ(editing::StartSealOverlay(empty,
                                      [&] {
                                        asked = true;
                                        return std::optional<std::string>();
                                      }),
            0);
  EXPECT_FALSE(asked);
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages()[0].text, "请先打开图片，再盖章");
  EXPECT_EQ(messages.Messages()[0].caption, "提示");
  EXPECT_TRUE(messages.Messages()[0].owned);
}

TEST_F(SealCommandTest, CancellingTheFileChangesNothing) {
  editing::StartCrop(state);
  // Cancelling returns 1, the same as success, so a caller cannot tell from the result whether a
  // seal tracker was made.
  EXPECT_EQ(editing::StartSealOverlay(state, [] { return std::optional<std::string>(); }), 1);
  EXPECT_EQ(state.EditMode, 1);  // the crop tracker stays
  ASSERT_NE(state.ActiveTracker, nullptr);
  // A null seal picture is what tells the crop tracker from a seal tracker.
  EXPECT_EQ(state.ActiveTracker->SealImage(), nullptr);
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(SealCommandTest, AnUnreadablePictureIsReportedAndTheTrackerStays) {
  editing::StartCrop(state);
  const std::string notAPicture = dir.filePath("notes.png").toStdString();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // file is read.
  std::ofstream(notAPicture) << "not a picture";
  // Three ways to fail: a file whose contents are no picture, a path that does not exist, and a
  // directory.
  for (const std::string& path :
       {notAPicture, dir.filePath("missing.png").toStdString(), dir.path().toStdString()}) {
    messages.Clear();
    EXPECT_EQ(editing::StartSealOverlay(state, [&] { return std::optional<std::string>(path); }),
              0);
    ASSERT_EQ(messages.Messages().size(), 1u) << path;
    EXPECT_EQ(messages.Messages()[0].text, "载入图像失败");
    EXPECT_EQ(messages.Messages()[0].caption, "消息");
    EXPECT_FALSE(messages.Messages()[0].owned);
    EXPECT_EQ(state.EditMode, 1);
    ASSERT_NE(state.ActiveTracker, nullptr);
    EXPECT_EQ(state.ActiveTracker->SealImage(), nullptr);
  }
}

TEST_F(SealCommandTest, ThePictureGoesIntoATrackerOfItsOwn) {
  const cv::Mat seal = Solid(120, 60, cv::Scalar(0, 0, 255));
  const std::string path = SealFile(seal);
  // Drops what opening the page recorded, so the repaint checked below must come from placing the
  // seal.
  host.Clear();
  ASSERT_EQ(editing::StartSealOverlay(state, path), 1);
  ASSERT_NE(state.ActiveTracker, nullptr);
  view::CAdvTracker& tracker = *state.ActiveTracker;
  EXPECT_EQ(tracker.Rect(), (view::ViewRect{kLeft, kTop, kLeft + 120, kTop + 60}));
  ASSERT_NE(tracker.SealImage(), nullptr);
  std::remove(path.c_str());  // the tracker holds its own copy
  EXPECT_EQ(DifferingBytes(tracker.SealImage()->Image(), seal), 0);
  EXPECT_EQ(state.EditMode, 2);
  ASSERT_FALSE(host.Invalidations().empty());
  EXPECT_TRUE(host.Invalidations().back().erase);

  // Moved by its inside, never reshaped by a handle.
  host.SetCapture();
  // The press lands in the middle of the seal and so takes hold of its inside. TrackMouse gets the
  // new point first and the previous one second, and the box moves by their difference, (30, 20).
  tracker.HitTest(&host, kLeft + 60, kTop + 30);
  tracker.TrackMouse(&host, view::CanvasPoint{kLeft + 90, kTop + 50},
                     view::CanvasPoint{kLeft + 60, kTop + 30});
  EXPECT_EQ(tracker.Rect(), (view::ViewRect{kLeft + 30, kTop + 20, kLeft + 150, kTop + 80}));
  // Dragging a handle must leave position and size alone, because the seal is stamped at its own
  // pixel size.
  tracker.DragHandle(4, kLeft + 300, kTop + 300, 150, 220, &host);
  EXPECT_EQ(tracker.Rect(), (view::ViewRect{kLeft + 30, kTop + 20, kLeft + 150, kTop + 80}));
}

TEST_F(SealCommandTest, OkStampsTheSealAtTheTrackersTopLeftPixel) {
  const cv::Mat seal = Solid(120, 60, cv::Scalar::all(255));
  ASSERT_EQ(editing::StartSealOverlay(state, SealFile(seal)), 1);
  MoveTrackerTo(kLeft + 200, kTop + 100);
  // Set by hand so the test can see that stamping clears it.
  state.FaxRendered = true;
  EndTrackerOk(state);
  const cv::Mat shown = Shown();
  cv::Mat expected = page.clone();
  expected(cv::Rect(200, 100, 120, 60)).setTo(cv::Scalar::all(128));
  EXPECT_EQ(DifferingBytes(shown, expected), 0);
  // The source is stamped as well as the displayed picture. Commands that start again from the
  // source, such as the level stretch, would otherwise lose the seal.
  EXPECT_EQ(DifferingBytes(state.PageImage.Source(), expected), 0);
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(DifferingBytes(state.History->CurrentStep(), expected), 0);
  // The stamped page no longer matches the opened file, so both the new step and the state carry
  // an empty path.
  EXPECT_EQ(state.History->CurrentStepPath(), "");
  EXPECT_EQ(state.CurrentFilePath, "");
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 0);
  EXPECT_FALSE(state.FaxRendered);

  editing::UndoEdit(state);  // back to the page before the seal; the tracker does not come back
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
  EXPECT_EQ(state.ActiveTracker, nullptr);
}

// Width alone is enough to refuse: the seal is only 10 high, but its 600 equals the page's width.
// The tracker, mode, picture, history and fax flag all stay as they were.
TEST_F(SealCommandTest, ASealAsWideAsThePageIsRefused) {
  ASSERT_EQ(editing::StartSealOverlay(state, SealFile(Solid(600, 10, cv::Scalar::all(255)))), 1);
  state.FaxRendered = true;
  EndTrackerOk(state);
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages()[0].text, "盖章图片过大");
  EXPECT_EQ(messages.Messages()[0].caption, "错误");
  EXPECT_FALSE(messages.Messages()[0].owned);
  EXPECT_NE(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 2);
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
  EXPECT_EQ(Steps(), 1);
  EXPECT_TRUE(state.FaxRendered);
}

TEST_F(SealCommandTest, ASealReachingPastThePageIsClipped) {
  ASSERT_EQ(editing::StartSealOverlay(state, SealFile(Solid(100, 50, cv::Scalar::all(255)))), 1);
  // The page ends at column 600 and row 400, which leaves 600 - 560 = 40 columns and 400 - 380 =
  // 20 rows to stamp.
  MoveTrackerTo(kLeft + 560, kTop + 380);  // 40 x 20 of it on the page
  EndTrackerOk(state);
  cv::Mat expected = page.clone();
  expected(cv::Rect(560, 380, 40, 20)).setTo(cv::Scalar::all(128));
  EXPECT_EQ(DifferingBytes(Shown(), expected), 0);
  EXPECT_EQ(Steps(), 2);
}

TEST_F(SealCommandTest, ASealWhollyOffThePageIsRefused) {
  ASSERT_EQ(editing::StartSealOverlay(state, SealFile(Solid(100, 50, cv::Scalar::all(255)))), 1);
  // The tracker itself does not move. The scroll offset counts when its corner is mapped to the
  // page, and 500 is beyond the page's 400 rows.
  state.ScrollState.position = 500;  // the view shows no page under the tracker
  EndTrackerOk(state);
  EXPECT_EQ(messages.Messages().size(), 1u);
  EXPECT_NE(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 2);
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
  EXPECT_EQ(Steps(), 1);
}

// Unlike a successful OK, which sets the mode back to 0, cancelling removes the tracker but leaves
// the mode at 2.
TEST_F(SealCommandTest, CancelLeavesThePageAndKeepsTheMode) {
  ASSERT_EQ(editing::StartSealOverlay(state, SealFile(Solid(100, 50, cv::Scalar::all(255)))), 1);
  EndTrackerCancel(state);
  EXPECT_EQ(state.ActiveTracker, nullptr);
  EXPECT_EQ(state.EditMode, 2);
  EXPECT_EQ(DifferingBytes(Shown(), page), 0);
}

}  // namespace
