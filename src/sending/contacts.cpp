// The address book's table in the send log's file.
#include "sending/contacts.h"

#include <unistd.h>

#include <string>

#include "sending/recipients.h"
#include "sending/send_log_db.h"
#include "sending/send_log_sqlite.h"

namespace sending {
namespace {

using sqlite::Statement;

// ReadContact takes these columns by position, 0 to 4, so the order here, there and in Contact
// must change together.
constexpr const char* kColumns = "id, name, company, fax, email";

// Runs a statement that changes one contact; a contact that is gone (removed in another window
// meanwhile) is said to be.
bool ChangeOne(sqlite3* db, Statement& statement, std::string& error) {
  if (!statement.Run()) {
    error = sqlite::LastError(db);
    return false;
  }
  // An UPDATE or DELETE whose WHERE matches no row still succeeds in SQLite; the change count is
  // what shows that the contact is gone.
  if (sqlite3_changes(db) != 1) {
    error = "通讯录中没有这个联系人（可能已被删除）";
    return false;
  }
  return true;
}

Contact ReadContact(const Statement& s) {
  return Contact{s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)};
}

std::vector<Contact> ReadAll(Statement& statement, sqlite3* db, std::string* error) {
  std::vector<Contact> contacts;
  int code = statement.Step();
  for (; code == SQLITE_ROW; code = statement.Step()) contacts.push_back(ReadContact(statement));
  // Rows read before a failure are returned all the same, so a caller must look at `error` to know
  // whether the list is complete. It is written only on failure and never cleared here.
  if (code != SQLITE_DONE && error) *error = sqlite::LastError(db);
  return contacts;
}

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = sqlite::LastError(db);
  return false;
}

bool Insert(sqlite3* db, const Contact& contact, std::string& error) {
  // The id is left out so that the database assigns it. Values are bound, not pasted into the SQL,
  // so a quote in a name stays part of the name.
  Statement insert(db, "INSERT INTO contacts (name, company, fax, email) VALUES (?1, ?2, ?3, ?4)");
  insert.Bind(1, contact.name).Bind(2, contact.company).Bind(3, contact.fax).Bind(4, contact.email);
  if (insert.Run()) return true;
  error = sqlite::LastError(db);
  return false;
}

}  // namespace

std::string Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Text made only of blanks has no first position to count from. Otherwise " a b " gives first 1
  // and last 3, so three characters, "a b".
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

// Drops separators while copying: "tel:+86 (10) 1234-5678" gives "+861012345678". Anything not
// listed ends the attempt, so "123 ext 4" gives nullopt and not "1234".
std::optional<std::string> NormalizeFaxNumber(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (rest.size() >= 4 && (rest.substr(0, 4) == "tel:" || rest.substr(0, 4) == "TEL:")) {
    rest.remove_prefix(4);
  }
  std::string number;
  bool digit = false;
  for (char c : rest) {
    if (c >= '0' && c <= '9') {
      number += c;
      // Kept apart from `number` because a lone "+" makes that non-empty without being a number.
      digit = true;
    } else if (c == '+' && number.empty()) {
      number += c;
    } else if (c != ' ' && c != '\t' && c != '-' && c != '.' && c != '(' && c != ')') {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return number;
}

std::string CheckContact(Contact& contact) {
  // The trimming stays in the caller's contact even when it is refused, while the fax field is
  // replaced only once its number is valid. Checking an accepted contact again changes nothing,
  // which AddAll relies on for entries ImportContacts has checked.
  contact.name = Trimmed(contact.name);
  contact.company = Trimmed(contact.company);
  contact.email = Trimmed(contact.email);
  const std::string fax = Trimmed(contact.fax);
  if (contact.name.empty()) return "没有名称";
  if (contact.name.find_first_of(",;<>\r\n") != std::string::npos) {
    return "名称不能含有逗号、分号或尖括号";
  }
  // The test is the other way round from the usual: a good name is one ClassifyRecipient refuses,
  // since one it accepts would be read as a number or address and not as a contact.
  if (ClassifyRecipient(contact.name, true).kind != Recipient::Kind::Refused) {
    return "名称不能是传真号码或邮件地址";
  }
  if (fax.empty()) return "没有传真号码";
  const std::optional<std::string> number = NormalizeFaxNumber(fax);
  if (!number) return "传真号码无效：" + fax;
  contact.fax = *number;
  if (!contact.email.empty() &&
      ClassifyRecipient(contact.email, false).kind != Recipient::Kind::Mail) {
    return "电子邮件地址无效：" + contact.email;
  }
  return "";
}

std::vector<Contact> ContactBook::List(std::string* error) {
  sqlite3* db = log_.db_->handle;
  // NOCASE ignores case for A to Z only. The id settles the order of contacts with equal names.
  Statement statement(
      db, (std::string("SELECT ") + kColumns + " FROM contacts ORDER BY name COLLATE NOCASE, id")
              .c_str());
  return ReadAll(statement, db, error);
}

std::vector<Contact> ContactBook::FindByName(const std::string& name, std::string* error) {
  sqlite3* db = log_.db_->handle;
  Statement statement(db, (std::string("SELECT ") + kColumns +
                           " FROM contacts WHERE name = ?1 COLLATE NOCASE ORDER BY id")
                              .c_str());
  // Names are trimmed before they are stored, so the one looked for must be too.
  statement.Bind(1, Trimmed(name));
  return ReadAll(statement, db, error);
}

int64_t ContactBook::Add(Contact contact, std::string& error) {
  error = CheckContact(contact);
  if (!error.empty()) return 0;
  sqlite3* db = log_.db_->handle;
  if (!Insert(db, contact, error)) return 0;
  // Gives the id of the row just inserted on this connection, so no other insert may come between.
  return sqlite3_last_insert_rowid(db);
}

bool ContactBook::AddAll(const std::vector<Contact>& contacts, std::string& error) {
  sqlite3* db = log_.db_->handle;
  // IMMEDIATE takes the write lock at once, so a database locked by another writer is reported
  // before any contact is inserted.
  if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
  for (Contact contact : contacts) {
    std::string why = CheckContact(contact);
    // `why` is empty when the check passed, and Insert then fills it if the database refuses;
    // either way it holds the reason reported below.
    if (!why.empty() || !Insert(db, contact, why)) {
      error = contact.name + "：" + why;
      std::string ignored;
      // The outcome of the rollback goes to its own string so that it cannot overwrite the reason
      // for the failure.
      Exec(db, "ROLLBACK", ignored);
      return false;
    }
  }
  return Exec(db, "COMMIT", error);
}

bool ContactBook::Edit(Contact contact, std::string& error) {
  error = CheckContact(contact);
  if (!error.empty()) return false;
  sqlite3* db = log_.db_->handle;
  Statement update(db,
                   "UPDATE contacts SET name = ?1, company = ?2, fax = ?3, email = ?4"
                   " WHERE id = ?5");
  update.Bind(1, contact.name)
      .Bind(2, contact.company)
      .Bind(3, contact.fax)
      .Bind(4, contact.email)
      .Bind(5, contact.id);
  return ChangeOne(db, update, error);
}

bool ContactBook::Remove(int64_t id, std::string& error) {
  sqlite3* db = log_.db_->handle;
  Statement remove(db, "DELETE FROM contacts WHERE id = ?1");
  remove.Bind(1, id);
  return ChangeOne(db, remove, error);
}

std::vector<std::string> ContactBook::UsedRecipients(int limit, std::string* error) {
  sqlite3* db = log_.db_->handle;
  // Grouping gives each recipient once, placed by its newest row: for rows 1 A, 2 B, 3 A the
  // result is A, then B.
  Statement statement(db,
                      "SELECT recipient FROM sends GROUP BY recipient ORDER BY MAX(id) DESC"
                      " LIMIT ?1");
  // SQLite reads a negative LIMIT as no limit, so 0 or less asks for all recipients.
  statement.Bind(1, static_cast<int64_t>(limit > 0 ? limit : -1));
  std::vector<std::string> recipients;
  int code = statement.Step();
  for (; code == SQLITE_ROW; code = statement.Step()) recipients.push_back(statement.Text(0));
  if (code != SQLITE_DONE && error) *error = sqlite::LastError(db);
  return recipients;
}

RecipientBook ReadRecipientBook(const std::string& logPath, std::string& error) {
  RecipientBook book;
  if (logPath.empty() || access(logPath.c_str(), F_OK) != 0) return book;
  std::unique_ptr<SendLog> log = SendLog::Open(logPath, error);
  if (!log) return book;
  book.notice = log->Notice();
  ContactBook contacts(*log);
  book.contacts = contacts.List(&error);
  // Both reads set `error` only on failure, so a success here does not hide a failed List.
  book.used = contacts.UsedRecipients(500, &error);
  return book;
}

}  // namespace sending
