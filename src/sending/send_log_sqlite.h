#pragma once
// Small RAII helpers over the SQLite C API for the send log: prepared statements with bound
// parameters only (no text is ever pasted into SQL).
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace sending::sqlite {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return statement_ != nullptr; }
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, const std::string& value);
  Statement& BindNull(int index);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Runs to the end; true when it finished without an error.
  bool Run();
  void Reset();

  int64_t Int(int column) const;
  std::string Text(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// The connection's last error as text.
std::string LastError(sqlite3* db);

}  // namespace sending::sqlite
