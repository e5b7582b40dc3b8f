// Documents of several pages in the editor: each page keeps its own pixels and history while
// others are shown and edited; pages come and go; unsaved changes are known.
#include "files/document_pages.h"

#include "editing/edit_history.h"
#include "file_fixtures.h"
#include "files/image_files.h"
#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"

namespace {

// Fixture for documents of three pages, exercised through the calls that show, insert, delete,
// move and save pages. OpenThreePages comes first in each test; EditShownPage then changes
// whichever page is shown, and DifferenceFrom compares that page with the pictures kept in
// `pages`. Most tests leave a page and return to it, since its pixels, path and history have to
// survive while another page occupies the shared state.
class DocumentPagesTest : public FilesTest {
 protected:
  // Three files of different sizes, the first opened and the other two appended.
  void OpenThreePages() {
    for (int i = 0; i < 3; ++i) {
      // The first argument gives 200, 220 and 240, so a wrong page already differs by its size.
      // PNG is lossless, which lets the tests demand a difference of exactly 0.
      pages[i] = NoisePage(200 + 20 * i, 300, i + 1);
      cv::imwrite(Path(names[i]), pages[i]);
    }
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    ASSERT_TRUE(files::OpenImageFile(state, Path(names[0])));
    ASSERT_EQ(files::InsertPageFiles(state, 1, {Path(names[1]), Path(names[2])}), 2);
    ASSERT_EQ(state.Pages.Count(), 3);
  }

  // An edit of the page shown, recorded as the edit commands do.
  void EditShownPage(uint8_t value) {
    cv::Mat edited;
    {
      std::lock_guard<std::mutex> hold(state.PageLock);
      edited = std::as_const(state.PageImage).Image().clone();
    }
    edited.row(0).setTo(cv::Scalar::all(value));
    {
      std::lock_guard<std::mutex> hold(state.PageLock);
      // Assigning a cv::Mat shares its pixels, so the page gets its own clone and `edited` stays
      // separate for the history step recorded below.
      state.PageImage.Image() = edited.clone();
    }
    state.History->RecordStep(edited, state.CurrentFilePath);
  }

  // Largest difference of any sample, so 0.0 means identical pixels. cv::norm throws on unequal
  // sizes; 1e9 turns that case into an ordinary failed comparison.
  double DifferenceFrom(const cv::Mat& expected) {
    const cv::Mat shown = Shown();
    if (shown.size() != expected.size()) return 1e9;
    return cv::norm(shown, expected, cv::NORM_INF);
  }

  const char* names[3] = {"p1.png", "p2.png", "p3.png"};
  cv::Mat pages[3];
};

TEST_F(DocumentPagesTest, EachPageKeepsItsPixelsPathAndHistory) {
  OpenThreePages();
  EXPECT_EQ(state.Pages.shown, 0);
  EXPECT_EQ(DifferenceFrom(pages[0]), 0.0);
  EditShownPage(7);
  const cv::Mat firstEdited = Shown();

  ASSERT_TRUE(files::ShowPage(state, 2));
  EXPECT_EQ(DifferenceFrom(pages[2]), 0.0);
  EXPECT_EQ(state.CurrentFilePath, Path(names[2]));
  EXPECT_EQ(state.History->Count(), 1) << "a page's history starts when it is first shown";
  EXPECT_FALSE(state.History->CanStepBack());
  // Edit and undo leave one step to redo on this page, which the last check looks for after a
  // visit to the first page.
  EditShownPage(9);
  editing::UndoEdit(state);
  EXPECT_EQ(DifferenceFrom(pages[2]), 0.0);

  ASSERT_TRUE(files::ShowPage(state, 0));
  EXPECT_EQ(DifferenceFrom(firstEdited), 0.0) << "the first page's edit survived";
  EXPECT_EQ(state.CurrentFilePath, Path(names[0]));
  ASSERT_TRUE(state.History->CanStepBack());
  editing::UndoEdit(state);
  EXPECT_EQ(DifferenceFrom(pages[0]), 0.0) << "its own undo";

  ASSERT_TRUE(files::ShowPage(state, 2));
  EXPECT_TRUE(state.History->CanStepForward()) << "the third page's redo is still there";
}

TEST_F(DocumentPagesTest, ShowingAnotherPageDropsTheTrackerAndRefusesWhileAWorkerRuns) {
  OpenThreePages();
  view::CreateTracker(state, 103, 55, 100, 100);
  ASSERT_TRUE(files::ShowPage(state, 1));
  EXPECT_EQ(state.ActiveTracker, nullptr);
  // Set by hand to stand for a running worker; it goes back to 0 before the remaining checks,
  // which need page changes to be allowed again.
  state.BusyWorkers = 1;
  EXPECT_FALSE(files::ShowPage(state, 2));
  EXPECT_EQ(state.Pages.shown, 1);
  state.BusyWorkers = 0;
  // Indices run from 0 to 2, so 3 is refused, while asking for the page already shown succeeds.
  EXPECT_FALSE(files::ShowPage(state, 3));
  EXPECT_TRUE(files::ShowPage(state, 1));
}

TEST_F(DocumentPagesTest, UnreadableFilesAreNamedAndLeftOut) {
  OpenThreePages();
  WriteBytes(Path("broken.png"), {'n', 'o', 't'});
  // Position 3 is the end of the document. Only the middle file can be read, so the count goes
  // from 3 to 4, and both failures share one message.
  EXPECT_EQ(
      files::InsertPageFiles(state, 3, {Path("broken.png"), Path(names[1]), Path("gone.png")}), 1);
  EXPECT_EQ(state.Pages.Count(), 4);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_NE(messages.Texts()[0].find("broken.png"), std::string::npos);
  EXPECT_NE(messages.Texts()[0].find("gone.png"), std::string::npos);
}

TEST_F(DocumentPagesTest, ADocumentFileIsReadWithProgressAndCancellingChangesNothing) {
  OpenThreePages();
  WriteTiff(Path("scan.tif"), {{}, {}, {}, {}});
  host.CancelProgress(true);
  EXPECT_FALSE(files::OpenImageFile(state, Path("scan.tif")));
  // The readable file comes first in the list, so a result of 0 shows that pages already read are
  // not added either.
  EXPECT_EQ(files::InsertPageFiles(state, 3, {Path(names[1]), Path("scan.tif")}), 0)
      << "a cancelled reading adds none of the files chosen with it";
  EXPECT_TRUE(messages.Texts().empty()) << "cancelling is not a failure";
  EXPECT_EQ(state.Pages.Count(), 3);
  EXPECT_EQ(state.Pages.shown, 0);
  EXPECT_EQ(DifferenceFrom(pages[0]), 0.0);

  host.CancelProgress(false);
  ASSERT_TRUE(files::OpenImageFile(state, Path("scan.tif")));
  // Opening replaces the document: the four pages of the TIFF, not 3 + 4.
  EXPECT_EQ(state.Pages.Count(), 4);
  ASSERT_FALSE(host.ProgressLabels().empty());
  EXPECT_TRUE(host.ProgressLabels().back().contains("scan.tif"));
}

TEST_F(DocumentPagesTest, DeletingTheShownPageShowsItsNeighbourAndTheLastPageStays) {
  OpenThreePages();
  ASSERT_TRUE(files::ShowPage(state, 1));
  ASSERT_TRUE(files::DeletePage(state, 1));
  EXPECT_EQ(state.Pages.Count(), 2);
  EXPECT_EQ(DifferenceFrom(pages[2]), 0.0);
  // Index 1 is now the third file's page. Deleting it leaves nothing after it, so the page before
  // is shown.
  ASSERT_TRUE(files::DeletePage(state, 1));
  EXPECT_EQ(DifferenceFrom(pages[0]), 0.0);
  EXPECT_FALSE(files::DeletePage(state, 0)) << "a document keeps one page";
}

TEST_F(DocumentPagesTest, MovingPagesKeepsThePageShown) {
  OpenThreePages();
  // The order becomes third, first, second, so the page shown moves from index 0 to 1 without its
  // pixels changing.
  ASSERT_TRUE(files::MovePage(state, 2, 0));
  EXPECT_EQ(state.Pages.shown, 1);
  EXPECT_EQ(DifferenceFrom(pages[0]), 0.0);
  ASSERT_TRUE(files::ShowPage(state, 0));
  EXPECT_EQ(DifferenceFrom(pages[2]), 0.0);
}

TEST_F(DocumentPagesTest, UnsavedChangesAreThoseNotSavedOrUndone) {
  OpenThreePages();
  EXPECT_FALSE(files::HasUnsavedPages(state)) << "just opened";
  ASSERT_TRUE(files::ShowPage(state, 1));
  EditShownPage(3);
  ASSERT_TRUE(files::ShowPage(state, 2));
  EXPECT_TRUE(files::HasUnsavedPages(state)) << "an edit on a page not shown counts";
  ASSERT_TRUE(files::ShowPage(state, 1));
  editing::UndoEdit(state);
  EXPECT_FALSE(files::HasUnsavedPages(state)) << "undone back to the page as opened";
  EditShownPage(4);
  // The save is marked with the edit in place, so the undo below returns to the opened page, which
  // no longer counts as the saved state.
  files::MarkDocumentSaved(state);
  EXPECT_FALSE(files::HasUnsavedPages(state));
  editing::UndoEdit(state);
  EXPECT_TRUE(files::HasUnsavedPages(state)) << "undoing past the save is a change";
}

TEST_F(DocumentPagesTest, SavingThePageShownMarksItSaved) {
  OpenThreePages();
  EditShownPage(5);
  EXPECT_TRUE(files::HasUnsavedPages(state));
  ASSERT_TRUE(files::SaveImageFile(state, Path("saved.png"), 2));
  EXPECT_FALSE(files::HasUnsavedPages(state));
}

}  // namespace

namespace {

TEST_F(DocumentPagesTest, AnUntouchedPhotographLeftBehindIsHeldAsItsFileOnly) {
  OpenThreePages();
  ASSERT_TRUE(files::ShowPage(state, 1));
  ASSERT_TRUE(files::ShowPage(state, 2));
  // Neither page was edited before being left, so no history is held for them.
  EXPECT_EQ(state.Pages.pages[0].history, nullptr);
  EXPECT_EQ(state.Pages.pages[1].history, nullptr);
  EditShownPage(1);
  // Leaving the third page is what stores its history in its entry; the first page, held without
  // one, must come back with the same pixels.
  ASSERT_TRUE(files::ShowPage(state, 0));
  EXPECT_NE(state.Pages.pages[2].history, nullptr) << "an edited page keeps its history";
  EXPECT_EQ(DifferenceFrom(pages[0]), 0.0) << "read again from its file";
}

}  // namespace
