#include "intake/job_work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace intake {
namespace {

// A fresh folder of mode 0700 inside `folderFd`, made as mkdtemp makes one, but relative to the
// descriptor: ".convert-" and eight random letters. Returns its name, "" after failing.
std::string MakeWorkFolder(int folderFd, int& error) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[8] = {};
    const ssize_t got = getrandom(random, sizeof random, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof random)) {
      error = got < 0 ? errno : EIO;
      return "";
    }
    std::string name = ".convert-";
    for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    if (mkdirat(folderFd, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) {
      error = errno;
      return "";
    }
  }
  error = EEXIST;
  return "";
}

// Removes the work folder `name` of `folderFd` with the files in it (the converters make no
// folders; anything else in it is left, and so is the folder then).
void RemoveWorkFolder(int folderFd, const std::string& name) {
  const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* dir = fdopendir(fd)) {
      while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
      }
      closedir(dir);
    } else {
      close(fd);
    }
  }
  unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
}

ChainResult Failed(const std::string& problem, const std::string& kept) {
  ChainResult result;
  result.setupProblem = problem;
  result.keptFile = kept;
  return result;
}

}  // namespace

ChainResult ConvertInWorkFolder(const JobFolder& folder, const std::string& name,
                                const FileIdentity& job, const ConverterLimits& limits) {
  const std::string jobPath = folder.Path() + "/" + name;
  int error = 0;
  const std::string work = MakeWorkFolder(folder.Fd(), error);
  if (work.empty()) {
    return Failed(std::string("无法在任务文件夹中建立工作文件夹（") + std::strerror(error) + "）",
                  jobPath);
  }
  const int workFd =
      openat(folder.Fd(), work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (workFd < 0) {
    error = errno;
    RemoveWorkFolder(folder.Fd(), work);
    return Failed(std::string("无法打开工作文件夹（") + std::strerror(error) + "）", jobPath);
  }

  ChainResult result;
  // A second name for the checked file inside the work folder; the job keeps its own name
  // until the fax is done. linkat without AT_SYMLINK_FOLLOW links a link itself, never its
  // target, and the identity check catches a file put in the job's place since its check.
  if (linkat(folder.Fd(), name.c_str(), workFd, name.c_str(), 0) != 0) {
    result = Failed(std::string("无法把任务文件放进工作文件夹（") + std::strerror(errno) + "）",
                    jobPath);
  } else if (!IsSameFile(name, job, workFd)) {
    result = Failed("文件在检查后被替换", jobPath);
  } else {
    ConverterLimits inWork = limits;
    inWork.folderFd = workFd;
    result = ConvertJob(NamesFor(name), job, inWork);
    const std::string fax = name + ".tiff";
    if (!result.done) {
      result.keptFile = jobPath;
    } else if (renameat(workFd, fax.c_str(), folder.Fd(), fax.c_str()) != 0) {
      result =
          Failed(std::string("无法把传真移到任务文件夹（") + std::strerror(errno) + "）", jobPath);
    } else if (IsSameFile(name, job, folder.Fd())) {
      unlinkat(folder.Fd(), name.c_str(), 0);
    }
  }
  close(workFd);
  RemoveWorkFolder(folder.Fd(), work);
  return result;
}

}  // namespace intake
