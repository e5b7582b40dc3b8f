#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// A small machine-wide key/value store with the meaning of registry keys and text values.
// Keys are backslash-separated paths ("SOFTWARE\\Vendor\\Product"), names of keys and values
// compare case-insensitively (ASCII letters). It lives in two files:
//
//   machine file  Settings::registryFile (/etc/varnel/registry.ini): shared by every user;
//   user file     Settings::userRegistryFile ($XDG_CONFIG_HOME/varnel/registry.ini): where a
//                 key goes when the machine file cannot be created or written. A key found in
//                 the user file wins over the machine file's, so a value once redirected is
//                 read back from where it was written.
//
// File format (UTF-8): "[key path]" lines, then "name=text" lines; the text runs to the end of
// the line, untrimmed. Other lines are kept. Writes replace the file atomically.
enum class RegistryAccess { All, Read };

class RegistryKey {
 public:
  enum class Disposition { Created, Opened };

  // Opens `keyPath`, creating it when it exists nowhere. With All access an existing key must
  // be writable where it is; with Read access an existing key is opened wherever it is found.
  // A missing key is created in the machine file, else in the user file. Returns nothing when
  // the key can neither be opened nor created; `disposition` says which happened.
  static std::optional<RegistryKey> Create(const std::string& keyPath, RegistryAccess access,
                                           Disposition* disposition = nullptr);
  // The same with explicit files (tests).
  static std::optional<RegistryKey> Create(const std::string& keyPath, RegistryAccess access,
                                           const std::string& machineFile,
                                           const std::string& userFile,
                                           Disposition* disposition = nullptr);

  // Opens `keyPath` for reading where it exists (the user file first, as Create does), never
  // creating a key or a file: for readers that must leave no trace, such as the fax printer.
  static std::optional<RegistryKey> OpenExisting(const std::string& keyPath,
                                                 const std::string& machineFile,
                                                 const std::string& userFile);

  // Reads value `name` as the registry hands out text: `size` is its length in bytes with the
  // terminating zero. False when the value is missing or its data (with the zero) needs more
  // than `limit` bytes, as a caller's buffer of that size would not hold it.
  bool QueryValue(const std::string& name, size_t limit, std::string& text, size_t& size) const;

  // Writes value `name` = `text`. False with Read access, when the text holds a line break, or
  // when the file cannot be written.
  bool SetValue(const std::string& name, const std::string& text);

  // The file the key was opened in.
  const std::string& File() const { return file_; }

 private:
  RegistryKey(std::string keyPath, std::string file, RegistryAccess access)
      : keyPath_(std::move(keyPath)), file_(std::move(file)), access_(access) {}

  std::string keyPath_;
  std::string file_;
  RegistryAccess access_;
};

}  // namespace platform
