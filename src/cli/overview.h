#pragma once

// The overview of varnel-fax's commands, and the names that ask for it. Plain C calls only:
// the small varnel-fax program, which hands every command over to another one, prints it
// without loading the C++ library.

namespace cli {

// --help, -h or help: the overview rather than a command.
bool IsHelpName(const char* name);

// The overview on stdout (asked for: kExitOk) or on stderr (no command given: kExitUsage).
int PrintOverview(bool asked);

}  // namespace cli
