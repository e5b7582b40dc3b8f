// Contact names in the recipients line, and the choices the recipients box completes from.
#include "sending/recipient_names.h"

#include <QString>
#include <set>

#include "sending/recipients.h"

namespace sending {
namespace {

// The entries of a line: split at "," and "，" (the full-width comma of a Chinese keyboard).
std::vector<std::string> Entries(std::string_view line) {
  static const std::string_view kWideComma = "\xEF\xBC\x8C";
  std::vector<std::string> entries;
  size_t start = 0;
  // The index runs one past the last byte, so the end of the line closes the final entry just as a
  // comma would.
  for (size_t i = 0; i <= line.size();) {
    size_t width = 0;
    if (i == line.size() || line[i] == ',') {
      width = 1;
    } else if (line.substr(i, kWideComma.size()) == kWideComma) {
      width = kWideComma.size();
    }
    if (width == 0) {
      // Stepping by single bytes is fine in UTF-8: the lead byte 0xEF never occurs inside another
      // character, so the wide comma cannot match halfway through one.
      ++i;
      continue;
    }
    const std::string entry = Trimmed(line.substr(start, i - start));
    if (!entry.empty()) entries.push_back(entry);
    i += width;
    start = i;
  }
  return entries;
}

bool SameName(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

bool StartsName(const std::string& name, const std::string& start) {
  return QString::fromStdString(name).startsWith(QString::fromStdString(start),
                                                 Qt::CaseInsensitive);
}

std::string JoinNames(const std::vector<const Contact*>& contacts) {
  std::string names;
  std::set<std::string> seen;
  for (const Contact* contact : contacts) {
    const std::string label =
        contact->company.empty() ? contact->name : contact->name + "（" + contact->company + "）";
    // Two contacts with the same name and company give one label, which is listed once.
    if (!seen.insert(label).second) continue;
    names += (names.empty() ? "" : "、") + label;
  }
  return names;
}

// The contact `name` stands for, or why none: several contacts of that name with different
// numbers, names that only begin with it, or none at all.
const Contact* FindContact(const std::string& name, const std::vector<Contact>& contacts,
                           std::string& error) {
  // These point into `contacts`, as does the returned pointer, so that vector must outlive them
  // unchanged.
  std::vector<const Contact*> exact;
  std::vector<const Contact*> starting;
  for (const Contact& contact : contacts) {
    // A full match takes precedence over longer names: with 张三 and 张三丰 in the book, "张三" finds the
    // first and is not ambiguous.
    if (SameName(contact.name, name)) {
      exact.push_back(&contact);
    } else if (StartsName(contact.name, name)) {
      starting.push_back(&contact);
    }
  }
  const std::string refused = "接收人无效：" + name;
  if (!exact.empty()) {
    for (const Contact* other : exact) {
      if (other->fax != exact.front()->fax) {
        error = refused + "（通讯录中有几个这样的联系人：" + JoinNames(exact) + "）";
        return nullptr;
      }
    }
    // The loop has shown that all exact matches share one number, so checking the first covers
    // them all.
    if (exact.front()->fax.empty()) {
      error = refused + "（这个联系人没有传真号码）";
      return nullptr;
    }
    return exact.front();
  }
  // Even a single contact whose name merely begins with the text is refused; the message offers
  // the full name instead.
  error = starting.empty() ? refused + "（不是号码或邮件地址，通讯录中也没有这个联系人）"
                           : refused + "（请写联系人的全名：" + JoinNames(starting) + "）";
  return nullptr;
}

void Append(std::string& line, const std::string& entry) {
  if (!line.empty()) line += ", ";
  line += entry;
}

}  // namespace

std::string ContactEntry(const Contact& contact) { return contact.name + " <" + contact.fax + ">"; }

bool MayBeContactName(std::string_view token) {
  if (token.empty()) return false;
  // Testing bytes is enough: every byte of a multi-byte UTF-8 letter is 0x80 or above, so none can
  // pass for a digit or "@".
  for (char c : token) {
    if ((c >= '0' && c <= '9') || c == '@') return false;
  }
  return true;
}

ResolvedRecipients ResolveRecipientNames(std::string_view line,
                                         const std::vector<Contact>& contacts) {
  ResolvedRecipients resolved;
  std::string sent;
  bool rewritten = false;
  auto refuse = [&resolved](const std::string& why) {
    resolved.error += (resolved.error.empty() ? "" : "；") + why;
  };
  for (const std::string& entry : Entries(line)) {
    const size_t open = entry.rfind('<');
    // Entries() drops empty entries, so back() is valid here. For "A <12>" the size is 6 and
    // `open` is 2, so substr(3, 2) yields "12".
    if (open != std::string::npos && entry.back() == '>') {
      // "name <number>": the number is sent, the entry is shown as it is.
      sent += (sent.empty() ? "" : ",") + Trimmed(entry.substr(open + 1, entry.size() - open - 2));
      Append(resolved.shown, entry);
      // `namesReplaced` stays as it was: the number is already visible in the box. This lets a
      // second click on send go through after SendFaxDialog::OnSend has put the resolved line
      // there.
      rewritten = true;
      continue;
    }
    std::string error;
    // This must come before the split below, which would break the name at its blanks. A failure
    // here is not reported, since the entry may still be several recipients; FindContact sets
    // `error` afresh whenever it fails for a token.
    if (const Contact* whole = FindContact(entry, contacts, error);
        whole && entry.find_first_of(" \t") != std::string::npos) {
      // A name with blanks, typed whole.
      sent += (sent.empty() ? "" : ",") + whole->fax;
      Append(resolved.shown, ContactEntry(*whole));
      resolved.namesReplaced = rewritten = true;
      continue;
    }
    std::string shown;
    for (const std::string& token : SplitRecipients(entry)) {
      std::string address = token;
      std::string show = token;
      if (MayBeContactName(token)) {
        const Contact* contact = FindContact(token, contacts, error);
        if (!contact) {
          refuse(error);
          // Going on collects every bad name into one message. The refused token is missing from
          // `line` and `shown`, so a caller has to look at `error` before using either.
          continue;
        }
        address = contact->fax;
        show = ContactEntry(*contact);
        resolved.namesReplaced = rewritten = true;
      }
      sent += (sent.empty() ? "" : ",") + address;
      shown += (shown.empty() ? "" : " ") + show;
    }
    if (!shown.empty()) Append(resolved.shown, shown);
  }
  // With 张三 at 0101234567, "张三, 0209999999" gives the line "0101234567,0209999999" and shows "张三
  // <0101234567>, 0209999999". If nothing was rewritten, both keep the text exactly as typed,
  // separators included.
  resolved.line = rewritten ? sent : std::string(line);
  if (!rewritten) resolved.shown = std::string(line);
  return resolved;
}

std::vector<std::string> RecipientChoices(const std::vector<Contact>& contacts,
                                          const std::vector<std::string>& used) {
  std::vector<std::string> choices;
  std::set<std::string> numbers;
  std::set<std::string> seen;
  for (const Contact& contact : contacts) {
    // Without a number the completed entry would have empty brackets and nothing to send to.
    if (contact.fax.empty()) continue;
    numbers.insert(contact.fax);
    const std::string entry = ContactEntry(contact);
    if (seen.insert(entry).second) choices.push_back(entry);
  }
  for (const std::string& recipient : used) {
    // The match is on the exact text, so a used number written with dashes is still offered beside
    // a contact's plain digits. The insert comes last and also drops repeats within `used`,
    // keeping the first.
    if (recipient.empty() || numbers.count(recipient) || !seen.insert(recipient).second) continue;
    choices.push_back(recipient);
  }
  return choices;
}

}  // namespace sending
