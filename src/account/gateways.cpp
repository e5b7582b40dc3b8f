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

int GetMailAddress(Account& out) {
  out.Forget();  // like the caller's zero-filled buffers: nothing from an earlier lookup
  const std::string path = AccountFilePath();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    EnsureAccountFile();  // a missing file is created with the default rows
    return 0;
  }
  close(fd);
  return GetMailAddressFrom(path, out);
}

int GetMailAddressFrom(const std::string& path, Account& out) {
  out.Forget();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  close(fd);
  out.szUsername = platform::GetProfileString(kUserSection, kUserKey, "", path, kAccountBytes);
  if (out.szUsername.empty()) {
    platform::ShowMessage("请先设置账号，再发送", "Error", platform::MessageIcon::Error);
    return 0;
  }
  // The section is the user name from its first "@"; without one there is no section.
  size_t at = out.szUsername.find('@');
  if (at != std::string::npos) {
    const std::string section = out.szUsername.substr(at);
    out.szServer = platform::GetProfileString(section, kAddressKey, "", path, kAccountBytes);
    out.szMailAddress = platform::GetProfileString(section, kEmailKey, "", path, kAccountBytes);
  }
  if (out.szServer.empty() || out.szMailAddress.empty()) {
    platform::ShowMessage("设置账号错误，请重新设置", "Error", platform::MessageIcon::Error);
    return 0;
  }
  out.szPassword = DecodePassword(
      platform::GetProfileString(kPasswordSection, kPasswordKey, "", path, kAccountBytes));
  out.szFaxnumber = platform::GetProfileString(kFaxSection, kFaxReadKey, "", path, kFaxNumberBytes);
  return 1;
}

}  // namespace account
