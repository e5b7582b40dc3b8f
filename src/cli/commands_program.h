#pragma once

// varnel-fax runs `scan` itself and links no more than scanning and writing the document need
// (SANE, libtiff, libjpeg: a scan starts as quickly as a plain scanning tool, with no second
// program to start). Every other subcommand runs in varnel-fax-commands, with the editor's
// image, PDF, send-log and mail libraries; varnel-fax becomes that program by exec: the same
// process (pid, signals, output streams, exit status).

namespace cli {

inline constexpr const char* kCommandsProgram = "varnel-fax-commands";

// Replaces this process by the companion program `name` with `argv` (argv[0] kept). It lies
// beside the real executable (symbolic links followed) in the build tree, in libexec/varnel
// under the prefix when installed. Returns only on failure, kExitFailed after the reason went
// to stderr.
int ExecCompanion(const char* name, char** argv);

}  // namespace cli
