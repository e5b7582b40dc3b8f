// Every benchmark allocates its images as the programs do (see view/large_page_allocator.h), so
// the figures are those of the programs' own image work.
#include "view/large_page_allocator.h"

namespace {

const bool kLargePages = [] {
  view::UseLargePagesForImages();
  return true;
}();

}  // namespace
