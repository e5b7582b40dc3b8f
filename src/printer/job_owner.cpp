/*
 * Finds the account behind a job's user name and switches the process to its rights. FindJobOwner
 * fills the JobOwner that BecomeJobOwner uses, and both return an empty Outcome on success. After
 * a failed switch the process may hold only part of the new rights, so the caller must stop there.
 */
#include "printer/job_owner.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace printer {

Outcome FindJobOwner(const std::string& user, JobOwner& owner) {
  if (user.empty()) return Fail(kBackendCancel, "the job names no user");
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // ERANGE means the entry did not fit: the buffer doubles from 16 KiB, at most six times, up to 1
  // MiB.
  while ((error = getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0) {
    return Fail(kBackendFailed, "cannot look up user \"" + user + "\": " + std::strerror(error));
  }
  if (!found) return Fail(kBackendCancel, "there is no user \"" + user + "\" on this computer");
  owner.name = user;
  owner.uid = entry.pw_uid;
  owner.gid = entry.pw_gid;
  owner.home = entry.pw_dir ? entry.pw_dir : "";
  // The override replaces only the home folder; the user must still exist and keeps the uid and
  // gid found above.
  if (const char* home = std::getenv(kHomeOverrideVariable); home && home[0] != '\0') {
    owner.home = home;
  }
  if (owner.home.empty() || owner.home[0] != '/') {
    return Fail(kBackendHold, "user \"" + user + "\" has no home folder");
  }
  return {};
}

Outcome BecomeJobOwner(const JobOwner& owner) {
  if (geteuid() != 0) {
    if (geteuid() == owner.uid) return {};
    return Fail(kBackendFailed,
                "the backend runs without root rights and cannot write for user \"" + owner.name +
                    "\" (install it owned by root with mode 0700)");
  }
  // Changing groups and gid needs root, so the uid goes last. setresuid also replaces the saved
  // uid, from which root could be regained.
  if (initgroups(owner.name.c_str(), owner.gid) != 0 ||
      setresgid(owner.gid, owner.gid, owner.gid) != 0 ||
      setresuid(owner.uid, owner.uid, owner.uid) != 0) {
    return Fail(kBackendFailed, "cannot take on the rights of user \"" + owner.name +
                                    "\": " + std::strerror(errno));
  }
  // Dropping root must be for good: a process that could still regain it would write as root.
  if (owner.uid != 0 && (setuid(0) == 0 || geteuid() != owner.uid)) {
    return Fail(kBackendFailed, "could not give up root rights");
  }
  return {};
}

}  // namespace printer
