#pragma once
#include <sys/types.h>

#include <string>

#include "printer/backend_status.h"

namespace printer {

// The user a job belongs to, as the password database names it.
struct JobOwner {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;  // the home folder the job goes under
};

// Set by whoever runs cupsd (a `SetEnv` line of cups-files.conf), never by the job's user: the
// folder used as every job user's home. Tests point it at a folder of their own.
inline constexpr const char* kHomeOverrideVariable = "VARNEL_BACKEND_HOME";

// Looks `user` up with getpwnam_r. An unknown user cancels the job: no retry will find them.
Outcome FindJobOwner(const std::string& user, JobOwner& owner);

// Takes on the owner's rights for good (groups, then gid, then uid), so every file the backend
// touches from here on is touched as the user. A backend not run as root can only act for its
// own user. Call it in the child that does the job's file work.
Outcome BecomeJobOwner(const JobOwner& owner);

}  // namespace printer
