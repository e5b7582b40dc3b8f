#pragma once
// The send log's connection, shared by its source files.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "sending/send_log.h"

namespace sending {

struct SendLog::Db {
  sqlite3* handle = nullptr;
  ~Db() { sqlite3_close_v2(handle); }
};

namespace sendlog {

// The columns every row query selects, in SendLogRow's order (ReadRow reads them). Rows of
// older logs have no typed subject: theirs is the subject column, which held the typed one.
inline constexpr const char* kRowColumns =
    "id, time, source, recipient, server, mailbox, subject, result, reply, file_name, pages, "
    "size, sha256, kept_copy, copy_kept, submission, job_user, job_host, job_id, "
    "COALESCE(typed_subject, subject), message";

// This process and another one, told apart from a later process with the same pid by the
// start time the kernel records (clock ticks since boot; 0 where it cannot be read).
struct ProcessIdentity {
  int64_t pid = 0;
  int64_t start = 0;
};
ProcessIdentity ThisProcess();
bool IsRunning(const ProcessIdentity& process);

}  // namespace sendlog
}  // namespace sending
