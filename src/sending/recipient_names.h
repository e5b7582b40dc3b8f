#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "sending/contacts.h"

// Contact names in a recipients line: a name typed alone stands for its contact's fax number,
// and "张三 <0101234567>" is how the line shows a resolved name (the number between the
// brackets is what is sent).

namespace sending {

// How a contact stands in the recipients line and in the completion list: "张三 <0101234567>".
std::string ContactEntry(const Contact& contact);

// Whether `token` can only be a name: no digit and no "@" (a number or an address with a typing
// error is left to the recipients check, which names what is wrong with it).
bool MayBeContactName(std::string_view token);

struct ResolvedRecipients {
  // The line to send: numbers and addresses, "," between entries; the line itself when it
  // holds no name and no bracketed entry.
  std::string line;
  // The line to show: every name typed alone as ContactEntry, other entries as typed.
  std::string shown;
  // Whether a name typed alone was replaced (the user has not seen its number yet).
  bool namesReplaced = false;
  // Why a name cannot be sent to, naming it: "接收人无效：王五（不是号码或邮件地址，通讯录中
  // 也没有这个联系人）", "接收人无效：张（请写联系人的全名：张三、张三丰）";
  // "；" between several. "" when every name was resolved.
  std::string error;
};

// Entries are separated by commas (also "，"); an entry "name <number>" is sent to the number;
// an entry that is a contact's whole name (blanks and all) is that contact; otherwise the entry's
// tokens (SplitRecipients) that MayBeContactName are looked up by name (A-Z in either case).
// A name shared by contacts with different numbers, or only the beginning of names, is not
// guessed: it is refused with the names it could mean.
ResolvedRecipients ResolveRecipientNames(std::string_view line,
                                         const std::vector<Contact>& contacts);

// What the recipients box completes from: every contact as ContactEntry (by name), then the
// recipients used before that are no contact's number (most recent first), each once.
std::vector<std::string> RecipientChoices(const std::vector<Contact>& contacts,
                                          const std::vector<std::string>& used);

}  // namespace sending
