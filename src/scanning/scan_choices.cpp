/*
 * Keeps the last scan settings as text under four keys in one section of a profile file. Loading
 * starts from the struct's defaults and replaces what the file supplies. An empty path, which
 * ScanChoicesFile gives when the environment names no folder, loads the defaults and makes saving
 * return false.
 */
#include "scanning/scan_choices.h"

#include <cstdlib>
#include <filesystem>

#include "platform/profile.h"

namespace scanning {
namespace {

constexpr const char* kSection = "scanner";

}  // namespace

std::string ScanChoicesFile() {
  std::string folder;
  // A relative XDG_CONFIG_HOME is passed over and HOME tried instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::string(home) + "/.config";
  } else {
    return "";
  }
  return folder + "/varnel/scanner.ini";
}

ScanChoices LoadScanChoices(const std::string& path) {
  ScanChoices choices;
  if (path.empty()) return choices;
  choices.device = platform::GetProfileString(kSection, "device", "", path);
  ParseSource(platform::GetProfileString(kSection, "source", "", path), &choices.source);
  ParseMode(platform::GetProfileString(kSection, "mode", "", path), &choices.mode);
  const int dpi = std::atoi(platform::GetProfileString(kSection, "resolution", "", path).c_str());
  // atoi gives 0 for missing or non-numeric text, which keeps the default: "300" is taken, "abc"
  // and "19201" are not.
  if (dpi > 0 && dpi <= 19200) choices.dpi = dpi;
  return choices;
}

bool SaveScanChoices(const ScanChoices& choices, const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  // Stops at the first failed write, so false can leave earlier keys already updated.
  return platform::WriteProfileString(kSection, "device", choices.device, path) &&
         platform::WriteProfileString(kSection, "source", SourceName(choices.source), path) &&
         platform::WriteProfileString(kSection, "mode", ModeName(choices.mode), path) &&
         platform::WriteProfileString(kSection, "resolution", std::to_string(choices.dpi), path);
}

}  // namespace scanning
