#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sending/send_log.h"

// The address book: contacts kept in the send log's file (its own table), so the one private
// file holds both who was sent to and who may be sent to. Plain code, no window.

namespace sending {

struct Contact {
  int64_t id = 0;  // 0 until stored
  std::string name;
  std::string company;
  std::string fax;    // as stored: digits, a leading "+" kept (NormalizeFaxNumber)
  std::string email;  // "" or a mail address
};

// `text` without blanks, tabs and line breaks at either end.
std::string Trimmed(std::string_view text);

// A fax number as it is stored and sent: blanks, dashes, dots and brackets dropped, a "tel:"
// prefix (a vCard 4.0 URI) dropped, a leading "+" kept. nullopt when anything else is left
// (letters, an extension, a second "+") or no digit at all.
std::optional<std::string> NormalizeFaxNumber(std::string_view text);

// Trims the fields and normalises the fax number; returns why the contact cannot be stored
// ("" when it can): a name is needed that cannot be read as a number or address and has none
// of the separators of a recipients line (, ; < >), a valid fax number, and an e-mail address
// that is one (or none).
std::string CheckContact(Contact& contact);

// Contacts in the log's file. Not thread-safe: use it on the thread that owns the log.
class ContactBook {
 public:
  explicit ContactBook(SendLog& log) : log_(log) {}

  // Every contact, by name (then id). `error` (optional) is set when the read failed.
  std::vector<Contact> List(std::string* error = nullptr);
  // The contacts named exactly `name` (letters A-Z in either case), by id.
  std::vector<Contact> FindByName(const std::string& name, std::string* error = nullptr);
  // Adds a checked contact; its id, or 0 with `error` (the reason CheckContact gives, or the
  // file's).
  int64_t Add(Contact contact, std::string& error);
  // Adds all, in one transaction (an import): all or none. False with `error`.
  bool AddAll(const std::vector<Contact>& contacts, std::string& error);
  // Replaces the fields of the contact with `contact.id`. False with `error`.
  bool Edit(Contact contact, std::string& error);
  bool Remove(int64_t id, std::string& error);

  // The recipients of the log's rows, each once, the most recently used first, at most
  // `limit`: what the send dialog offers besides the contacts.
  std::vector<std::string> UsedRecipients(int limit, std::string* error = nullptr);

 private:
  SendLog& log_;
};

// What the send dialog and the command line know of names: the contacts and the recipients
// used before, read from the log at `logPath` (nothing, and no file made, when it does not
// exist yet). `error` is set when the log exists but cannot be read.
struct RecipientBook {
  std::vector<Contact> contacts;
  std::vector<std::string> used;
  // What opening the log did that the user is told once (SendLog::Notice: a damaged log moved
  // aside), so reading the book never swallows it.
  std::string notice;
};
RecipientBook ReadRecipientBook(const std::string& logPath, std::string& error);

}  // namespace sending
