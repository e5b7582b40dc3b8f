#pragma once
#include <string>

namespace platform {

// When the environment variable VARNEL_TEST_REPORT names a file, appends `line` and a newline
// to it; otherwise does nothing. Tests that start the program as a separate process read it to
// see what the program found (its program folder, toolbar pictures, files handed to it).
void ReportForTests(const std::string& line);

// Whether VARNEL_TEST_REPORT is set (to skip work done only for the report).
bool TestReportWanted();

}  // namespace platform
