// The document's list operations keep the page shown on the same page.
#include "view/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A document of pages with ids 1..count, page `shown` shown.
view::Document MakeDocument(int count, int shown) {
  view::Document document;
  // Pages are pushed straight into the list, so none of the functions under test take part in the
  // setup. The page at index i gets id i + 1, which lets the expected orders below be written as
  // ids.
  for (int i = 0; i < count; ++i) {
    view::HeldPage page;
    page.id = document.NewId();
    document.pages.push_back(page);
  }
  document.shown = shown;
  return document;
}

std::vector<uint64_t> Ids(const view::Document& document) {
  std::vector<uint64_t> ids;
  for (const view::HeldPage& page : document.pages) ids.push_back(page.id);
  return ids;
}

// The positions are zero-based indexes while order holds ids. The target index counts in the
// finished list: moving 0 to 3 puts id 1 last.
struct MoveCase {
  int from, to, shownBefore;
  std::vector<uint64_t> order;
  int shownAfter;
};

TEST(DocumentTest, MoveKeepsTheShownPageShown) {
  const MoveCase cases[] = {
      {0, 3, 0, {2, 3, 4, 1}, 3},  // the shown page itself moves down
      {3, 0, 3, {4, 1, 2, 3}, 0},  // and up
      {0, 3, 2, {2, 3, 4, 1}, 1},  // a page above the shown one moves below it
      {3, 1, 2, {1, 4, 2, 3}, 3},  // a page below moves above it
      {0, 1, 3, {2, 1, 3, 4}, 3},  // both elsewhere
      {2, 2, 2, {1, 2, 3, 4}, 2},  // no move
  };
  // A move changes the list in place, so a fresh document is built for each case.
  for (const MoveCase& c : cases) {
    view::Document document = MakeDocument(4, c.shownBefore);
    EXPECT_TRUE(view::MoveHeldPage(document, c.from, c.to));
    EXPECT_EQ(Ids(document), c.order) << c.from << "->" << c.to;
    EXPECT_EQ(document.shown, c.shownAfter) << c.from << "->" << c.to;
  }
}

TEST(DocumentTest, RemoveAndInsertKeepTheShownPage) {
  view::Document document = MakeDocument(4, 2);  // page id 3 shown
  EXPECT_TRUE(view::RemoveHeldPage(document, 0));
  EXPECT_EQ(Ids(document), (std::vector<uint64_t>{2, 3, 4}));
  EXPECT_EQ(document.pages[document.shown].id, 3u);
  // The list is now 2, 3, 4 with index 1 shown. Removing index 2 takes a page below the shown one,
  // so the index must stay.
  EXPECT_TRUE(view::RemoveHeldPage(document, 2));
  EXPECT_EQ(document.pages[document.shown].id, 3u);

  std::vector<view::HeldPage> added(2);
  added[0].id = 10;
  added[1].id = 11;
  // Two pages go in above the shown one, so its index has to grow by two, from 1 to 3.
  EXPECT_TRUE(view::InsertHeldPages(document, 0, added));
  EXPECT_EQ(Ids(document), (std::vector<uint64_t>{10, 11, 2, 3}));
  EXPECT_EQ(document.pages[document.shown].id, 3u);
  // An index equal to the count is valid here and appends.
  EXPECT_TRUE(view::InsertHeldPages(document, document.Count(), {view::HeldPage{}}));
  EXPECT_EQ(document.pages[document.shown].id, 3u);
}

TEST(DocumentTest, RemovingTheShownLastPageShowsTheNewLastPage) {
  view::Document document = MakeDocument(3, 2);
  EXPECT_TRUE(view::RemoveHeldPage(document, 2));
  EXPECT_EQ(document.shown, 1);
  // With the list emptied, the shown index rests at 0 rather than -1, so it names a page only when
  // the count is above zero.
  EXPECT_TRUE(view::RemoveHeldPage(document, 1));
  EXPECT_TRUE(view::RemoveHeldPage(document, 0));
  EXPECT_EQ(document.Count(), 0);
  EXPECT_EQ(document.shown, 0);
}

TEST(DocumentTest, IndexesOutsideTheDocumentChangeNothing) {
  view::Document document = MakeDocument(3, 1);
  EXPECT_FALSE(view::MoveHeldPage(document, -1, 0));
  // A move target must be an existing index, so 3 is refused for three pages, although an
  // insertion would accept it as the end.
  EXPECT_FALSE(view::MoveHeldPage(document, 0, 3));
  EXPECT_FALSE(view::RemoveHeldPage(document, 3));
  EXPECT_FALSE(view::InsertHeldPages(document, 4, {view::HeldPage{}}));
  EXPECT_EQ(Ids(document), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(document.shown, 1);
}

TEST(DocumentTest, InsertingIntoAnEmptyDocumentShowsTheFirstPage) {
  view::Document document;
  // Shifting the shown index by the number of inserted pages would give 3, past the end. An empty
  // list has no shown page to follow, so the index stays 0.
  EXPECT_TRUE(view::InsertHeldPages(document, 0, std::vector<view::HeldPage>(3)));
  EXPECT_EQ(document.shown, 0);
}

}  // namespace
