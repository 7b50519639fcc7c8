/*
 * Implements the connection opening, statement preparation, error text and row-counting read that
 * run and import_rows build on. Each raw handle goes into an owning pointer right after its C
 * call, so every early return closes the connection or finalises the statement.
 */
#include "raw_sql.h"

#include <climits>

namespace bench::floor {

std::string engine_error(sqlite3* db, std::string_view what) {
  std::string message(what);
  message += ": ";
  message += sqlite3_errmsg(db);
  return message;
}

SqlResult<DbHandle> open_connection(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  DbHandle db(raw);  // a failed open still hands out a handle to close
  if (rc != SQLITE_OK) return std::unexpected("open " + path + ": " + sqlite3_errstr(rc));
  // Receives the foreign-key setting as it stands after the call.
  int enforced = 0;
  // All four steps must succeed, and the read-back must be 1: a successful db_config call alone
  // does not show that foreign keys are on.
  if (sqlite3_extended_result_codes(raw, 1) != SQLITE_OK || sqlite3_busy_timeout(raw, 5000) != SQLITE_OK ||
      sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &enforced) != SQLITE_OK || enforced != 1) {
    return std::unexpected(engine_error(raw, "configure connection"));
  }
  return db;
}

SqlResult<StmtHandle> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  // Passing the byte count lets a string_view with no terminating NUL be prepared. Only the first
  // statement in the text is compiled.
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  StmtHandle stmt(raw);
  // The label is the first 40 bytes of the SQL.
  if (rc != SQLITE_OK) return std::unexpected(engine_error(db, sql.substr(0, 40)));
  return stmt;
}

SqlResult<std::uint64_t> read_all(sqlite3* db, std::string_view sql, std::string_view key) {
  auto stmt = prepare(db, sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  sqlite3_stmt* s = stmt->get();
  // The key is bound without a copy. It must stay valid until the statement is finalised when this
  // function returns.
  if (bind_one(s, 1, key) != SQLITE_OK) return std::unexpected(engine_error(db, "bind"));
  std::uint64_t rows = 0;
  const int columns = sqlite3_column_count(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    ++rows;
    // The values are fetched and dropped: these are calls into the engine,
    // which the compiler cannot leave out.
    for (int c = 0; c < columns; ++c) {
      // Integers are also fetched through column_double. NULL and BLOB cells fetch nothing.
      switch (sqlite3_column_type(s, c)) {
        case SQLITE_TEXT:
          (void)sqlite3_column_text(s, c);
          (void)sqlite3_column_bytes(s, c);
          break;
        case SQLITE_FLOAT:
        case SQLITE_INTEGER:
          (void)sqlite3_column_double(s, c);
          break;
        default:
          break;
      }
    }
  }
  // The loop ends on DONE or an error. On error the rows counted so far are discarded.
  if (rc != SQLITE_DONE) return std::unexpected(engine_error(db, sql.substr(0, 40)));
  return rows;
}

}  // namespace bench::floor
