// How the backend answers CUPS's calls that carry no job: device discovery and wrong calls.
#include "printer/backend_fixture.h"

namespace {

TEST_F(BackendTest, WithoutArgumentsItListsItsDevice) {
  // The path is argv[0], so the backend sees no argument of its own, which is how CUPS asks for
  // devices.
  const backend_test::Finished run = Run({backend_test::kBackend});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "file varnel:/ \"Varnel Fax\" \"Varnel 传真\" \"MFG:Varnel;MDL:Fax;CMD:POSTSCRIPT;\"\n"
            "file varnel:/send \"Varnel Fax Server\" \"Varnel 传真服务器\" "
            "\"MFG:Varnel;MDL:Fax Server;CMD:POSTSCRIPT;\"\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(BackendTest, AWrongArgumentCountShowsTheUsage) {
  // CUPS passes five arguments, or six with a file. These calls pass 1, 4 and 7, so both sides of
  // the allowed range are covered.
  const std::vector<std::vector<std::string>> calls = {
      {"42"},
      {"42", user_.name, "title", "1"},
      {"42", user_.name, "title", "1", "", "file", "extra"},
  };
  for (const std::vector<std::string>& call : calls) {
    std::vector<std::string> arguments = {backend_test::kBackend};
    arguments.insert(arguments.end(), call.begin(), call.end());
    const backend_test::Finished run = Run(arguments, backend_test::PostScript());
    EXPECT_EQ(run.status, 1) << call.size() << " arguments";
    EXPECT_EQ(run.err.rfind("Usage: ", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // FilesUnder also returns an empty list for a folder that does not exist, so .local need not
  // have been created.
  EXPECT_TRUE(backend_test::FilesUnder(home_ + "/.local").empty());
}

}  // namespace
