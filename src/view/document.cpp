/*
 * Edits the page list in place and then corrects the index `shown`, so that it follows its page
 * when others are inserted, moved or removed. Each function checks its indexes first and returns
 * false with the document unchanged.
 */
#include "view/document.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace view {

bool InsertHeldPages(Document& document, int at, std::vector<HeldPage> pages) {
  if (at < 0 || at > document.Count()) return false;
  const int added = static_cast<int>(pages.size());
  document.pages.insert(document.pages.begin() + at, std::make_move_iterator(pages.begin()),
                        std::make_move_iterator(pages.end()));
  // An empty document had no page to follow, so shown stays as it is.
  if (document.Count() > added && at <= document.shown) document.shown += added;
  return true;
}

bool MoveHeldPage(Document& document, int from, int to) {
  const int count = document.Count();
  if (from < 0 || from >= count || to < 0 || to >= count) return false;
  if (from == to) return true;
  auto& pages = document.pages;
  if (from < to) {
    // Rotates left by one: from 1 to 3 turns A B C D into A C D B.
    std::rotate(pages.begin() + from, pages.begin() + from + 1, pages.begin() + to + 1);
  } else {
    std::rotate(pages.begin() + to, pages.begin() + from, pages.begin() + from + 1);
  }
  int& shown = document.shown;
  if (shown == from) {
    shown = to;
  } else if (from < shown && shown <= to) {
    --shown;
  } else if (to <= shown && shown < from) {
    ++shown;
  }
  return true;
}

bool RemoveHeldPage(Document& document, int index) {
  if (index < 0 || index >= document.Count()) return false;
  document.pages.erase(document.pages.begin() + index);
  if (index < document.shown) --document.shown;
  // Removing page 2 of 0..2 while it is shown gives 1; an emptied list gives 0.
  document.shown = std::clamp(document.shown, 0, std::max(0, document.Count() - 1));
  return true;
}

}  // namespace view
