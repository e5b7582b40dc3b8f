// Upkeep of the send log: rows left pending by a process that ended, and pruning the kept
// copies by age and total size.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "sending/send_log_db.h"
#include "sending/send_log_sqlite.h"

namespace sending {
namespace {

using sqlite::Statement;

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
constexpr int64_t kBytesPerMegabyte = 1024 * 1024;

// A kept copy's file name: 64 lower-case hex digits and ".tif".
bool IsKeptCopyName(const std::string& name) {
  if (name.size() != 68 || name.compare(64, 4, ".tif") != 0) return false;
  for (size_t i = 0; i < 64; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

struct KeptCopy {
  std::string path;
  int64_t lastUse = 0;  // the newest row's time
};

}  // namespace

int SendLog::MarkAbandoned() {
  sqlite3* db = db_->handle;
  std::vector<sendlog::ProcessIdentity> owners;
  {
    Statement query(db,
                    "SELECT DISTINCT owner_pid, owner_start FROM sends"
                    " WHERE result IN ('pending', 'retry-wait')");
    int code = query.Step();
    for (; code == SQLITE_ROW; code = query.Step()) owners.push_back({query.Int(0), query.Int(1)});
    if (code != SQLITE_DONE) return -1;
  }
  int changed = 0;
  Statement update(
      db,
      "UPDATE sends SET result = 'interrupted' WHERE result IN ('pending', 'retry-wait')"
      " AND owner_pid = ?1 AND owner_start = ?2");
  for (const sendlog::ProcessIdentity& owner : owners) {
    if (sendlog::IsRunning(owner)) continue;
    update.Reset();
    update.Bind(1, owner.pid).Bind(2, owner.start);
    if (!update.Run()) return -1;
    changed += sqlite3_changes(db);
  }
  return changed;
}

int SendLog::PruneKeptCopies(const KeepLimits& limits, int64_t now) {
  sqlite3* db = db_->handle;
  const std::string folder = KeptCopyFolder(path_);
  std::vector<KeptCopy> copies;
  {
    Statement query(db,
                    "SELECT kept_copy, MAX(time) AS last_use FROM sends WHERE copy_kept = 1 "
                    "GROUP BY kept_copy ORDER BY last_use DESC, kept_copy");
    int code = query.Step();
    for (; code == SQLITE_ROW; code = query.Step()) copies.push_back({query.Text(0), query.Int(1)});
    if (code != SQLITE_DONE) return -1;
  }

  // Newest use first: a copy stays while it is young enough and fits in the budget; once the
  // budget is used up, every older copy goes.
  std::set<std::string> kept;
  std::vector<std::string> gone;
  int64_t total = 0;
  bool full = false;
  for (const KeptCopy& copy : copies) {
    struct stat info {};
    const bool present = lstat(copy.path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const bool young = limits.days <= 0 || copy.lastUse >= now - limits.days * kSecondsPerDay;
    const bool fits = limits.megabytes <= 0 ||
                      (!full && total + info.st_size <= limits.megabytes * kBytesPerMegabyte);
    if (present && young && fits) {
      total += info.st_size;
      kept.insert(copy.path);
    } else {
      if (present && limits.megabytes > 0 && young) full = true;
      gone.push_back(copy.path);
    }
  }

  int removed = 0;
  Statement mark(db, "UPDATE sends SET copy_kept = 0 WHERE kept_copy = ?1");
  for (const std::string& path : gone) {
    // Only files of the copy folder are ever removed, whatever a row names.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && path.substr(0, slash) == folder &&
        IsKeptCopyName(path.substr(slash + 1)) && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    mark.Reset();
    mark.Bind(1, path);
    mark.Run();
  }

  // Copies no kept row names (a submission that ended before its rows were written).
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const std::string path = folder + "/" + name;
      if (IsKeptCopyName(name) && kept.count(path) == 0 && ::unlink(path.c_str()) == 0) {
        ++removed;
      }
    }
    closedir(dir);
  }
  return removed;
}

}  // namespace sending
