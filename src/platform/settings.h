#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One gateway: user names ending in `domain` ("@" included) submit through `server` (an
// address, optionally ":port") to the intake `mailbox`. `plainAuth` allows sending the
// password without TLS to this server; `allowInternational` lets fax numbers written with a
// leading "+" through to this gateway.
struct GatewayRow {
  std::string domain;
  std::string server;
  std::string mailbox;
  bool plainAuth = false;
  bool allowInternational = false;
};

// The sender's lines of a fax's cover page; "" leaves a line out (`name` "" names the account
// user). A relative `logo` is taken from the program folder.
struct CoverSettings {
  std::string name;
  std::string company;
  std::string phone;
  std::string fax;
  std::string logo;  // an image file (PNG, JPEG, BMP); "" for none
};

// Values that identify the service and the local set-up. Built-in defaults, overridden by
// settings.ini in the program folder (see settings.cpp for its sections and keys).
struct Settings {
  std::vector<GatewayRow> gateways;  // the default gateway table, in the order it is written
  std::string defaultIntakeMailbox;  // used when a job is submitted without a lookup result
  std::string accountDomain;         // shown in the login prompt
  std::string signUpUrl;
  // Password encoding: 16-bit running key start value, multiplier and addend.
  uint16_t passwordStartKey = 0;
  uint16_t passwordMultiplier = 0;
  uint16_t passwordAddend = 0;
  int smtpPort = 25;   // used when the server text carries no ":port"
  std::string caFile;  // extra CA bundle for private gateways; "" = system store
  int connectTimeoutSeconds = 30;
  int transferTimeoutSeconds = 120;
  std::string ghostscriptProgram;  // looked up in PATH when it has no "/"
  std::string tiff2pdfProgram;
  std::vector<std::string> ghostscriptIncludeFolders;  // passed as -I; empty: gs's own paths
  std::string registryFile;                            // machine-wide key/value file
  std::string userRegistryFile;  // used where the machine-wide one cannot be written
  // Kept copies of sent faxes: removed when no row newer than this many days uses them, and
  // beyond this many megabytes (oldest first). 0 = no limit.
  int sendLogKeepDays = 90;
  int64_t sendLogKeepMegabytes = 500;
  int pdfDpi = 200;  // the resolution PDF pages are opened at
  // The office fax server. On a desktop: the CUPS queue the send dialog offers ("" = none).
  // On the server (its backend's settings): the account file it sends with, the folder its
  // send log lives under (<dataHome>/varnel) and the user its backend works as.
  std::string serverQueue;
  std::string serverAccountFile;
  std::string serverDataHome = "/var/lib";
  std::string serverUser = "lp";
  // A recipient refused for a passing reason is tried again this many times, waiting the
  // intervals (seconds) in turn before each try; past the last interval it is used again.
  int retryCount = 3;
  std::vector<int> retryIntervalsSeconds = {60, 120, 240};
  CoverSettings cover;  // none by default

  // "输入 用户名@" + accountDomain: the text both account dialogs put in the user name box.
  std::string LoginPrompt() const;
};

// The built-in values, without reading any file.
Settings DefaultSettings();

// The settings of this process: read once on first use from GetProgramFolder()/settings.ini.
const Settings& GetSettings();

// Reads settings.ini again (tests, after writing one). Call only while no other thread
// reads the settings.
void ReloadSettings();

}  // namespace platform
