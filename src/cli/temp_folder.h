#pragma once
#include <string>

namespace cli {

// A private folder (mode 0700) of this process's own, removed with everything in it when the
// object goes. Made in `parent` (the system's temporary folder when empty).
class TempFolder {
 public:
  explicit TempFolder(const std::string& parent = "");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

// Moves `from` to `to` (replacing it): a rename where it can, else a copy into a temporary
// name beside `to` that is then renamed, so `to` is never seen half written. False with the
// reason in `error`.
bool MoveFileInto(const std::string& from, const std::string& to, std::string& error);

}  // namespace cli
