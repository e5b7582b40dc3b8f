#include "platform/registry.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/settings.h"

namespace platform {
namespace {

// Read-modify-write of a registry file happens under this lock, so two threads creating the
// same key or value do not undo each other's write.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

using Lines = std::vector<std::string>;

// The file's lines without line ends; false when it is missing or cannot be read.
bool ReadLines(const std::string& path, Lines& lines) {
  lines.clear();
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool IsKeyLine(const std::string& line) {
  std::string t = Trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// Index of the "[keyPath]" line, or -1.
int FindKey(const Lines& lines, const std::string& keyPath) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsKeyLine(lines[i])) continue;
    std::string t = Trim(lines[i]);
    if (SameName(Trim(t.substr(1, t.size() - 2)), keyPath)) return static_cast<int>(i);
  }
  return -1;
}

// Index of the value line `name` in the key that starts at `keyLine`, or -1.
int FindValue(const Lines& lines, int keyLine, const std::string& name) {
  for (size_t i = keyLine + 1; i < lines.size() && !IsKeyLine(lines[i]); ++i) {
    size_t equals = lines[i].find('=');
    if (equals != std::string::npos && SameName(Trim(lines[i].substr(0, equals)), name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool HasKey(const std::string& file, const std::string& keyPath) {
  Lines lines;
  return ReadLines(file, lines) && FindKey(lines, keyPath) >= 0;
}

// Whether the file can be replaced: its folder exists and is writable (the new file is
// renamed into it), and an existing file is writable too.
bool CanWrite(const std::string& file) {
  if (file.empty()) return false;
  const std::string folder = std::filesystem::path(file).parent_path().string();
  if (access(folder.c_str(), W_OK | X_OK) != 0) return false;
  return access(file.c_str(), F_OK) != 0 || access(file.c_str(), W_OK) == 0;
}

// Replaces `file` with `lines` through a temporary file in the same folder, creating the
// folder when it is missing. The file can be read by everyone (it holds no secret).
bool WriteLines(const std::string& file, const Lines& lines) {
  if (file.empty()) return false;
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!CanWrite(file)) return false;
  std::string temp = file + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), file.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

bool AddKey(const std::string& file, const std::string& keyPath) {
  Lines lines;
  ReadLines(file, lines);  // a missing file starts empty
  lines.push_back("[" + keyPath + "]");
  return WriteLines(file, lines);
}

}  // namespace

std::optional<RegistryKey> RegistryKey::Create(const std::string& keyPath, RegistryAccess access,
                                               Disposition* disposition) {
  const Settings& settings = GetSettings();
  return Create(keyPath, access, settings.registryFile, settings.userRegistryFile, disposition);
}

std::optional<RegistryKey> RegistryKey::Create(const std::string& keyPath, RegistryAccess access,
                                               const std::string& machineFile,
                                               const std::string& userFile,
                                               Disposition* disposition) {
  if (keyPath.empty() || keyPath.find_first_of("[]\r\n") != std::string::npos) return {};
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (const std::string& file : {userFile, machineFile}) {
    if (!HasKey(file, keyPath)) continue;
    if (access == RegistryAccess::All && !CanWrite(file)) return {};
    if (disposition) *disposition = Disposition::Opened;
    return RegistryKey(keyPath, file, access);
  }
  for (const std::string& file : {machineFile, userFile}) {
    if (!AddKey(file, keyPath)) continue;
    if (disposition) *disposition = Disposition::Created;
    return RegistryKey(keyPath, file, access);
  }
  return {};
}

std::optional<RegistryKey> RegistryKey::OpenExisting(const std::string& keyPath,
                                                     const std::string& machineFile,
                                                     const std::string& userFile) {
  if (keyPath.empty() || keyPath.find_first_of("[]\r\n") != std::string::npos) return {};
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (const std::string& file : {userFile, machineFile}) {
    if (HasKey(file, keyPath)) return RegistryKey(keyPath, file, RegistryAccess::Read);
  }
  return {};
}

bool RegistryKey::QueryValue(const std::string& name, size_t limit, std::string& text,
                             size_t& size) const {
  std::lock_guard<std::mutex> guard(RegistryLock());
  Lines lines;
  if (!ReadLines(file_, lines)) return false;
  int key = FindKey(lines, keyPath_);
  if (key < 0) return false;
  int value = FindValue(lines, key, name);
  if (value < 0) return false;
  const std::string& line = lines[value];
  std::string data = line.substr(line.find('=') + 1);
  if (data.size() + 1 > limit) return false;
  text = data;
  size = data.size() + 1;
  return true;
}

bool RegistryKey::SetValue(const std::string& name, const std::string& text) {
  if (access_ != RegistryAccess::All) return false;
  if (Trim(name).empty() || name.find_first_of("=\r\n") != std::string::npos) return false;
  if (text.find_first_of("\r\n") != std::string::npos) return false;
  std::lock_guard<std::mutex> guard(RegistryLock());
  Lines lines;
  ReadLines(file_, lines);
  int key = FindKey(lines, keyPath_);
  if (key < 0) {
    lines.push_back("[" + keyPath_ + "]");
    key = static_cast<int>(lines.size()) - 1;
  }
  int value = FindValue(lines, key, name);
  if (value >= 0) {
    // The value keeps the name it was created with, as a registry value does.
    const std::string& old = lines[value];
    lines[value] = Trim(old.substr(0, old.find('='))) + "=" + text;
  } else {
    const std::string line = Trim(name) + "=" + text;
    // After the key's last value line, so blank lines and comments before the next key stay
    // where they are.
    size_t at = key + 1;
    for (size_t i = key + 1; i < lines.size() && !IsKeyLine(lines[i]); ++i) {
      if (lines[i].find('=') != std::string::npos) at = i + 1;
    }
    lines.insert(lines.begin() + at, line);
  }
  return WriteLines(file_, lines);
}

}  // namespace platform
