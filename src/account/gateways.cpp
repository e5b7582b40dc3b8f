#include "account/gateways.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "account/account_file.h"
#include "account/password_codec.h"
#include "platform/message_box.h"
#include "platform/profile.h"

namespace account {

void Account::Forget() {
  for (std::string* text : {&szServer, &szMailAddress, &szUsername, &szPassword, &szFaxnumber}) {
    std::fill(text->begin(), text->end(), '\0');
    text->clear();
  }
}

namespace {

constexpr const char* kNoUser = "请先设置账号，再发送";

// Fills `out` from the account file at `path`; "" when it is whole, else why not.
std::string ReadAccount(const std::string& path, Account& out) {
  out.szUsername = platform::GetProfileString(kUserSection, kUserKey, "", path, kAccountBytes);
  if (out.szUsername.empty()) return kNoUser;
  // The section is the user name from its first "@"; without one there is no section.
  size_t at = out.szUsername.find('@');
  if (at != std::string::npos) {
    const std::string section = out.szUsername.substr(at);
    out.szServer = platform::GetProfileString(section, kAddressKey, "", path, kAccountBytes);
    out.szMailAddress = platform::GetProfileString(section, kEmailKey, "", path, kAccountBytes);
  }
  if (out.szServer.empty() || out.szMailAddress.empty()) return "设置账号错误，请重新设置";
  out.szPassword = DecodePassword(
      platform::GetProfileString(kPasswordSection, kPasswordKey, "", path, kAccountBytes));
  out.szFaxnumber = platform::GetProfileString(kFaxSection, kFaxReadKey, "", path, kFaxNumberBytes);
  return "";
}

bool Readable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

int GetMailAddress(Account& out) {
  out.Forget();  // like the caller's zero-filled buffers: nothing from an earlier lookup
  const std::string path = AccountFilePath();
  if (!Readable(path)) {
    EnsureAccountFile();  // a missing file is created with the default rows
    return 0;
  }
  return GetMailAddressFrom(path, out);
}

std::string LookUpMailAddress(Account& out) {
  out.Forget();
  const std::string path = AccountFilePath();
  if (!Readable(path)) {
    EnsureAccountFile();
    return kNoUser;
  }
  const std::string why = ReadAccount(path, out);
  if (!why.empty()) out.Forget();
  return why;
}

int GetMailAddressFrom(const std::string& path, Account& out) {
  out.Forget();
  if (!Readable(path)) return 0;
  const std::string why = ReadAccount(path, out);
  if (why.empty()) return 1;
  platform::ShowMessage(why, "Error", platform::MessageIcon::Error);
  return 0;
}

}  // namespace account
