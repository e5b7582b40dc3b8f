#pragma once
#include <string>

namespace account {

// The account and its gateway as the send path needs them, read fresh for every send.
struct Account {
  std::string szServer;       // gateway SMTP server (at most 399 bytes)
  std::string szMailAddress;  // gateway intake mailbox (at most 399 bytes)
  std::string szUsername;     // name@domain (at most 399 bytes)
  std::string szPassword;     // in clear (decoded from at most 399 stored letters)
  std::string szFaxnumber;    // the recipients line last used (at most 999 bytes)

  // Every value is overwritten before its memory is given back: the password above all, but
  // the others say who the user is and whom they fax.
  ~Account() { Forget(); }
  // Overwrites and empties every value now (an account looked up but no longer needed).
  void Forget();
};

// Reads the account from the account file and looks up the gateway section named by the user
// name's part from its first "@". Returns 1 with `out` filled, or 0: the file was missing
// (it is created with the default rows, no message), no user name ("请先设置账号，再发送"), or
// no server or mailbox for its domain ("设置账号错误，请重新设置"); both boxes have caption
// "Error" and no owner. Callable from any thread.
int GetMailAddress(Account& out);

// The same look-up without a message box: "" with `out` filled, else what GetMailAddress says
// (for a missing file, which is created, "请先设置账号，再发送" as for an empty user name).
std::string LookUpMailAddress(Account& out);

// The same look-up in the account file at `path` (another account, given to the command
// line): the same reads and messages, but a file that cannot be opened is never created; it
// gives 0 without a message.
int GetMailAddressFrom(const std::string& path, Account& out);

}  // namespace account
