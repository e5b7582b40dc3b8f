#include "intake/job_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "intake/waiting_jobs.h"

namespace intake {
namespace {

constexpr const char* kFaxSuffix = ".tiff";

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// A job's fax name: a job file's name and ".tiff".
bool IsJobFaxName(const std::string& name) {
  const std::string suffix = kFaxSuffix;
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
  return IsWaitingJobName(name.substr(0, name.size() - suffix.size()));
}

}  // namespace

bool ClearAwayJobFax(const std::string& fax, sending::SubmitResult result) {
  if (result != sending::SubmitResult::Sent && result != sending::SubmitResult::Cancelled) {
    return false;
  }
  return unlink(fax.c_str()) == 0;
}

int PruneKeptJobFaxes(const std::string& folder, std::time_t now) {
  // Names are looked up relative to the opened folder, so a folder swapped for a link after
  // the open changes nothing.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    close(fd);
    return 0;
  }
  const std::time_t limit = now - static_cast<std::time_t>(kKeptJobFaxDays) * 24 * 60 * 60;
  int removed = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!IsJobFaxName(name)) continue;
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_mtime >= limit) continue;
    if (unlinkat(fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace intake
