/*
 * Checks that a command table keeps one handler for a number, lets a later Set replace it, even
 * from inside the running handler, and reports through Run whether the number is known. Handlers
 * are stored under literal numbers but mostly run through the cmd constants, so a changed constant
 * fails here too.
 */
#include "shell/command_table.h"

#include <gtest/gtest.h>

#include "resources/command_ids.h"

TEST(CommandTable, RunsTheHandlerOfTheNumberAndNothingForUnknownNumbers) {
  shell::CommandTable table;
  std::vector<int> ran;
  table.Set(32830, [&] { ran.push_back(32830); });
  table.Set(104, [&] { ran.push_back(104); });

  EXPECT_TRUE(table.Run(cmd::About));
  EXPECT_TRUE(table.Run(cmd::Open));
  EXPECT_FALSE(table.Run(cmd::PreviewFax));
  EXPECT_FALSE(table.Run(0));
  EXPECT_EQ(ran, (std::vector<int>{104, 32830}));
  // Commands are listed in ascending order, although 32830 was set before 104.
  EXPECT_EQ(table.Commands(), (std::vector<int>{104, 32830}));
}

TEST(CommandTable, ALaterSetReplacesTheHandler) {
  shell::CommandTable table;
  int which = 0;
  table.Set(160, [&] { which = 1; });
  table.Set(160, [&] { which = 2; });
  table.Run(cmd::CheckUpdate);
  EXPECT_EQ(which, 2);
}

TEST(CommandTable, AHandlerMayReplaceItselfWhileItRuns) {
  shell::CommandTable table;
  int calls = 0;
  table.Set(1, [&] {
    ++calls;
    table.Set(1, [&] { calls += 10; });  // destroys the running function object's slot
  });
  table.Run(1);
  table.Run(1);
  // The first run adds 1 and swaps the handler, the second adds 10.
  EXPECT_EQ(calls, 11);
}

TEST(CommandTable, AnEmptyHandlerCountsAsKnownAndDoesNothing) {
  shell::CommandTable table;
  table.Set(32838, {});
  EXPECT_TRUE(table.Has(32838));
  EXPECT_TRUE(table.Run(cmd::Crop));
}
