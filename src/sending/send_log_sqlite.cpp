/*
 * Wraps one SQLite statement from preparing to finalizing: parameters are bound, Step or Run
 * advances it, Int and Text read the current row, and Reset readies it for new values. When
 * preparing fails the statement stays null, binding does nothing and Step answers SQLITE_MISUSE,
 * so the failure surfaces in Step or Run.
 */
#include "sending/send_log_sqlite.h"

namespace sending::sqlite {

Statement::Statement(sqlite3* db, const char* sql) {
  if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, int64_t value) {
  if (statement_) sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, const std::string& value) {
  if (statement_) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` may be a temporary that is gone
    // before Step.
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  }
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (statement_) sqlite3_bind_null(statement_, index);
  return *this;
}

int Statement::Step() { return statement_ ? sqlite3_step(statement_) : SQLITE_MISUSE; }

bool Statement::Run() {
  int code = Step();
  while (code == SQLITE_ROW) code = Step();
  return code == SQLITE_DONE;
}

void Statement::Reset() {
  if (!statement_) return;
  sqlite3_reset(statement_);
  // sqlite3_reset keeps the old bindings; once cleared, a parameter not bound again is NULL.
  sqlite3_clear_bindings(statement_);
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::Text(int column) const {
  // Fetched before the byte count, which then measures this UTF-8 text. NULL and empty text both
  // come back as "".
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (!text) return "";
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::string LastError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace sending::sqlite
