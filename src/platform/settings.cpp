#include "platform/settings.h"

#include <cstdlib>
#include <mutex>

#include "platform/profile.h"
#include "platform/program_folder.h"

// settings.ini (UTF-8 or ASCII, in the program folder) overrides any of these; a key that is
// missing or empty keeps the built-in value.
//
//   [gateway1] ... [gateway5]   domain=@varnel.example  server=192.0.2.11[:port]
//                               mailbox=fax@varnel.example  plain_auth=0|1
//                               international=0|1  (numbers written "+..." accepted)
//                               (further rows [gateway6], ... follow while they name a domain)
//   [service]    intake_mailbox=  account_domain=(gateway1's domain)  signup_url=
//   [password]   start_key=  multiplier=  addend=        (0-65535, decimal or 0x hex)
//   [smtp]       port=25  ca_file=  connect_timeout=30  transfer_timeout=120   (seconds)
//   [converters] gs=gs  tiff2pdf=tiff2pdf  gs_include=folder;folder;...
//   [registry]   file=/etc/varnel/registry.ini  user_file=$XDG_CONFIG_HOME/varnel/registry.ini
//   [sendlog]    keep_days=90  keep_megabytes=500   (kept copies of sent faxes; 0 = no limit)
//   [document]   pdf_dpi=200   (the resolution PDF pages are opened at, 72-1200)
//   [server]     queue=  (a desktop: the office fax server's CUPS queue)
//                account=  data_home=/var/lib  user=lp   (the server's backend)
//   [retry]      count=3  intervals=60,120,240   (tries after a passing failure, 0-10; the
//                seconds before each, 0-86400)
//   [cover]      name=  company=  phone=  fax=  logo=   (the sender on a fax's cover page;
//                logo is an image file, relative to the program folder unless absolute)

namespace platform {
namespace {

std::string UserConfigFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config";
  return "/tmp";
}

class SettingsFile {
 public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}

  bool Has(const std::string& section, const std::string& key) const {
    return !Get(section, key).empty();
  }
  std::string Get(const std::string& section, const std::string& key) const {
    return GetUtf8ProfileString(section, key, "", path_);
  }
  void Read(const std::string& section, const std::string& key, std::string& target) const {
    std::string value = Get(section, key);
    if (!value.empty()) target = value;
  }
  // A number within [low, high], or the built-in value when the text is not one.
  template <typename T>
  void ReadNumber(const std::string& section, const std::string& key, long low, long high,
                  T& target) const {
    std::string text = Get(section, key);
    if (text.empty()) return;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || value < low || value > high) return;
    target = static_cast<T>(value);
  }
  void ReadFlag(const std::string& section, const std::string& key, bool& target) const {
    std::string text = Get(section, key);
    if (text == "1" || text == "true" || text == "yes") target = true;
    if (text == "0" || text == "false" || text == "no") target = false;
  }

 private:
  std::string path_;
};

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t next = text.find(';', pos);
    if (next == std::string::npos) next = text.size();
    std::string item = text.substr(pos, next - pos);
    if (!item.empty()) items.push_back(item);
    pos = next + 1;
  }
  return items;
}

// "60,120,240" (commas, semicolons or blanks between): every item a number of seconds within a
// day, else none at all (the built-in intervals stay).
std::vector<int> ReadIntervals(const std::string& text) {
  std::vector<int> intervals;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = text.find_first_not_of(",; ", pos);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(",; ", start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    char* tail = nullptr;
    const long seconds = std::strtol(item.c_str(), &tail, 10);
    if (*tail != '\0' || seconds < 0 || seconds > 86400) return {};
    intervals.push_back(static_cast<int>(seconds));
    pos = end;
  }
  return intervals;
}

Settings Load() {
  Settings s = DefaultSettings();
  std::string folder = GetProgramFolder();
  if (folder.empty()) return s;
  SettingsFile file(folder + "/settings.ini");

  for (size_t row = 0;; ++row) {
    const std::string section = "gateway" + std::to_string(row + 1);
    if (row >= s.gateways.size()) {
      if (!file.Has(section, "domain")) break;
      s.gateways.push_back(GatewayRow{});
    }
    GatewayRow& gateway = s.gateways[row];
    file.Read(section, "domain", gateway.domain);
    file.Read(section, "server", gateway.server);
    file.Read(section, "mailbox", gateway.mailbox);
    file.ReadFlag(section, "plain_auth", gateway.plainAuth);
    file.ReadFlag(section, "international", gateway.allowInternational);
  }
  file.Read("service", "intake_mailbox", s.defaultIntakeMailbox);
  // The prompt names the first gateway's domain unless the file names another one, so a
  // prompt stored unchanged as the user name still selects the first row.
  if (!s.gateways.empty() && s.gateways[0].domain.size() > 1 && s.gateways[0].domain[0] == '@') {
    s.accountDomain = s.gateways[0].domain.substr(1);
  }
  file.Read("service", "account_domain", s.accountDomain);
  file.Read("service", "signup_url", s.signUpUrl);
  file.ReadNumber("password", "start_key", 0, 0xFFFF, s.passwordStartKey);
  file.ReadNumber("password", "multiplier", 0, 0xFFFF, s.passwordMultiplier);
  file.ReadNumber("password", "addend", 0, 0xFFFF, s.passwordAddend);
  file.ReadNumber("smtp", "port", 1, 65535, s.smtpPort);
  file.Read("smtp", "ca_file", s.caFile);
  file.ReadNumber("smtp", "connect_timeout", 1, 3600, s.connectTimeoutSeconds);
  file.ReadNumber("smtp", "transfer_timeout", 1, 3600, s.transferTimeoutSeconds);
  file.Read("converters", "gs", s.ghostscriptProgram);
  file.Read("converters", "tiff2pdf", s.tiff2pdfProgram);
  if (file.Has("converters", "gs_include")) {
    s.ghostscriptIncludeFolders = SplitList(file.Get("converters", "gs_include"));
  }
  file.Read("registry", "file", s.registryFile);
  file.Read("registry", "user_file", s.userRegistryFile);
  file.ReadNumber("sendlog", "keep_days", 0, 36500, s.sendLogKeepDays);
  file.ReadNumber("sendlog", "keep_megabytes", 0, 1L << 30, s.sendLogKeepMegabytes);
  file.ReadNumber("document", "pdf_dpi", 72, 1200, s.pdfDpi);
  file.Read("server", "queue", s.serverQueue);
  file.Read("server", "account", s.serverAccountFile);
  file.Read("server", "data_home", s.serverDataHome);
  file.Read("server", "user", s.serverUser);
  file.ReadNumber("retry", "count", 0, 10, s.retryCount);
  if (std::vector<int> intervals = ReadIntervals(file.Get("retry", "intervals"));
      !intervals.empty()) {
    s.retryIntervalsSeconds = std::move(intervals);
  }
  file.Read("cover", "name", s.cover.name);
  file.Read("cover", "company", s.cover.company);
  file.Read("cover", "phone", s.cover.phone);
  file.Read("cover", "fax", s.cover.fax);
  file.Read("cover", "logo", s.cover.logo);
  if (!s.cover.logo.empty() && s.cover.logo.front() != '/')
    s.cover.logo = folder + "/" + s.cover.logo;
  return s;
}

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

// The loaded settings live in one object for the whole run, so references stay valid.
Settings& Current() {
  static Settings settings;
  return settings;
}

bool& Loaded() {
  static bool loaded = false;
  return loaded;
}

}  // namespace

std::string Settings::LoginPrompt() const { return "输入 用户名@" + accountDomain; }

Settings DefaultSettings() {
  Settings s;
  s.gateways = {
      {"@varnel.example", "192.0.2.11", "fax@varnel.example", false},
      {"@varnelfax.example", "192.0.2.12", "fax@varnelfax.example", false},
      {"@mail.varnelfax.example", "192.0.2.13", "fax@mail.varnelfax.example", false},
      {"@varnel-fax.example", "192.0.2.14", "fax@varnel.example", false},
      {"@varnelmail.example", "192.0.2.15", "fax@varnelmail.example", false},
  };
  s.defaultIntakeMailbox = "fax@varnelfax.example";
  s.accountDomain = "varnel.example";
  s.signUpUrl = "https://www.varnel.example/trial.php";
  s.passwordStartKey = 0x3A71;
  s.passwordMultiplier = 0x6B1D;
  s.passwordAddend = 0x1F35;
  s.smtpPort = 25;
  s.caFile = "";
  s.connectTimeoutSeconds = 30;
  s.transferTimeoutSeconds = 120;
  s.ghostscriptProgram = "gs";
  s.tiff2pdfProgram = "tiff2pdf";
  // Debian's gs finds its own lib and Resource folders; list folders here only for a private
  // installation.
  s.ghostscriptIncludeFolders = {};
  s.registryFile = "/etc/varnel/registry.ini";
  s.userRegistryFile = UserConfigFolder() + "/varnel/registry.ini";
  s.sendLogKeepDays = 90;
  s.sendLogKeepMegabytes = 500;
  s.pdfDpi = 200;
  s.retryCount = 3;
  s.retryIntervalsSeconds = {60, 120, 240};
  return s;
}

const Settings& GetSettings() {
  {
    std::lock_guard<std::mutex> guard(SettingsLock());
    if (Loaded()) return Current();
  }
  // Loaded without the lock: finding the program folder may show a message box, which waits
  // for the UI thread, and that thread may be asking for the settings too.
  Settings fresh = Load();
  std::lock_guard<std::mutex> guard(SettingsLock());
  if (!Loaded()) {
    Current() = std::move(fresh);
    Loaded() = true;
  }
  return Current();
}

void ReloadSettings() {
  Settings fresh = Load();
  std::lock_guard<std::mutex> guard(SettingsLock());
  Current() = std::move(fresh);
  Loaded() = true;
}

}  // namespace platform
