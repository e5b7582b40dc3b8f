// Libraries loaded when first needed: every symbol found, or the library marked incomplete
// with the missing function left null.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using Length = size_t (*)(const char*);

TEST(SharedLibraryTest, ResolvesEverySymbolOfALibraryThatIsThere) {
  Length length = nullptr;
  int (*compare)(const char*, const char*) = nullptr;
  platform::SharedLibrary library("libc.so.6");
  library.Resolve("strlen", length).Resolve("strcmp", compare);
  ASSERT_TRUE(library.Complete());
  EXPECT_EQ(length("varnel"), 6u);
  EXPECT_EQ(compare("a", "a"), 0);
}

TEST(SharedLibraryTest, AMissingSymbolOrLibraryLeavesItIncomplete) {
  Length length = nullptr, missing = reinterpret_cast<Length>(1);
  platform::SharedLibrary libc("libc.so.6");
  libc.Resolve("no_such_function_here", missing).Resolve("strlen", length);
  EXPECT_FALSE(libc.Complete());
  EXPECT_EQ(missing, nullptr);
  EXPECT_NE(length, nullptr);  // the others are still resolved

  Length absent = reinterpret_cast<Length>(1);
  platform::SharedLibrary none("libvarnel-no-such-library.so.9");
  none.Resolve("strlen", absent);
  EXPECT_FALSE(none.Complete());
  EXPECT_EQ(absent, nullptr);
}

}  // namespace
