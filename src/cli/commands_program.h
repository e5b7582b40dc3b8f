#pragma once
#include <string>

// varnel-fax itself runs `scan` and the overview, and links no more than those need, so a scan
// starts as quickly as a plain scanning tool. Every other subcommand (they need the editor's
// image, PDF, send-log and mail libraries) runs in varnel-fax-commands, which the small program
// becomes by exec: the same process (pid, signals, output streams, exit status) with the
// larger code loaded only when a command needs it.

namespace cli {

// Where varnel-fax-commands lies for the program in `exeFolder`: beside it in the build tree,
// else the installed place (libexec/varnel under the prefix, found relative to bin/); "" when
// neither holds one.
std::string CommandsProgram(const std::string& exeFolder);

// Replaces this process by varnel-fax-commands with `argv` (argv[0] kept). Returns only on
// failure, kExitFailed after the reason went to stderr.
int ExecCommandsProgram(char** argv);

}  // namespace cli
