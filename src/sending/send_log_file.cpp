// What the send log records about a sent file, and the kept copy it can be sent again from.
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/user_data_folder.h"
#include "sending/send_log.h"

namespace sending {
namespace {

// A nonzero return tells libtiff the message is handled, so its global handler is not called as
// well.
int QuietTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration. An empty file
  // gives an empty string, which differs from the nullopt of an unreadable one.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string Sha256Hex(const std::string& bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // High half first: 0xA7 becomes "a7". The 32 bytes give 64 characters, used both as the copy's
  // file name and for comparing contents.
  for (const uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

// The number of directories libtiff finds; 0 for a file it cannot read as TIFF.
int CountPages(const std::string& path) {
  // Handlers set through options apply to this one file; the process-wide ones would change for
  // other libtiff users too.
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return 0;
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffMessage, nullptr);
  TIFF* tiff = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  if (!tiff) return 0;
  const int pages = TIFFNumberOfDirectories(tiff);
  TIFFClose(tiff);
  return pages;
}

// "/a/b.tif" gives "b.tif"; a path without a slash is returned whole.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// write may take only part: of 10 bytes it may accept 4, and the next round offers the other 6. An
// interrupted call is repeated, and a return of 0 counts as failure so the loop cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// `info` is filled only after the read succeeded. Size and hash come from the same bytes, while
// the page count opens the path again; 0 pages is not an error.
bool DescribeFaxFile(const std::string& path, FaxFileInfo& info, std::string& error) {
  std::optional<std::string> bytes = ReadWhole(path);
  if (!bytes) {
    error = "无法读取文件 " + path;
    return false;
  }
  info.fileName = FileNameOf(path);
  info.size = static_cast<int64_t>(bytes->size());
  info.sha256 = Sha256Hex(*bytes);
  info.pages = CountPages(path);
  return true;
}

std::string SendLog::KeepCopy(const std::string& path, const FaxFileInfo& info,
                              std::string& error) {
  const std::string folder = KeptCopyFolder(path_);
  if (!platform::EnsurePrivateFolder(folder, error)) return "";
  const std::string target = folder + "/" + info.sha256 + ".tif";
  struct stat existing {};
  // lstat does not follow links, so a link under this name is not reused. A file of another size
  // is not either, and the rename below replaces it.
  if (lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      existing.st_size == info.size) {
    return target;  // the same content was kept before
  }
  std::optional<std::string> bytes = ReadWhole(path);
  if (!bytes) {
    error = "无法读取文件 " + path;
    return "";
  }
  // A file changed since it was described would be kept under another content's name.
  if (Sha256Hex(*bytes) != info.sha256) {
    error = "文件 " + path + " 在发送过程中被改变";
    return "";
  }
  // Written aside and renamed, so a reader never sees half a copy under the final name.
  const std::string temporary = target + ".part." + std::to_string(getpid());
  // Truncating clears a leftover from an earlier process with the same pid. O_NOFOLLOW makes the
  // open fail if the name is a link.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "无法写入 " + temporary + "：" + std::strerror(errno);
    return "";
  }
  // Flushed before the rename, so a crash cannot leave the final name on data that never reached
  // the disk.
  const bool written = WriteAll(fd, *bytes) && ::fsync(fd) == 0;
  // close may overwrite errno, so the write's or fsync's reason is saved first. The message below
  // uses it unless the rename was what failed.
  const int saved = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = "无法写入 " + target + "：" + std::strerror(written ? errno : saved);
    ::unlink(temporary.c_str());
    return "";
  }
  return target;
}

}  // namespace sending
