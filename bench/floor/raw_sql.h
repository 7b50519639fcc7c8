#pragma once
// A thin layer over the SQLite C API for the floor: owned handles, binding by
// number without copies, and statements run to completion. Every call
// prepares its statement afresh and finalises it before returning, as the
// library does.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bench::floor {

template <class T>
using SqlResult = std::expected<T, std::string>;

struct CloseDb {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStmt {
  void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

// The library's open rule: read-write, created when missing, extended result
// codes, a 5000 ms busy timeout, foreign keys enforced from the start.
[[nodiscard]] SqlResult<DbHandle> open_connection(const std::string& path);

// "<what>: <engine message>", taken right after the failing call.
std::string engine_error(sqlite3* db, std::string_view what);

// Texts are bound SQLITE_STATIC: they must outlive the statement, which the
// callers below guarantee by finalising it before they return.
inline int bind_one(sqlite3_stmt* stmt, int index, std::string_view text) {
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}
inline int bind_one(sqlite3_stmt* stmt, int index, const std::string& text) {
  return bind_one(stmt, index, std::string_view(text));
}
inline int bind_one(sqlite3_stmt* stmt, int index, const std::optional<std::string>& text) {
  return text ? bind_one(stmt, index, std::string_view(*text)) : sqlite3_bind_null(stmt, index);
}
inline int bind_one(sqlite3_stmt* stmt, int index, double value) { return sqlite3_bind_double(stmt, index, value); }
inline int bind_one(sqlite3_stmt* stmt, int index, std::optional<double> value) {
  return value ? sqlite3_bind_double(stmt, index, *value) : sqlite3_bind_null(stmt, index);
}
inline int bind_one(sqlite3_stmt* stmt, int index, std::int64_t value) {
  return sqlite3_bind_int64(stmt, index, value);
}

[[nodiscard]] SqlResult<StmtHandle> prepare(sqlite3* db, std::string_view sql);

// Prepares `sql`, binds `values` to ?1, ?2, ... and steps it to completion.
template <class... Values>
[[nodiscard]] SqlResult<void> run(sqlite3* db, std::string_view sql, const Values&... values) {
  auto stmt = prepare(db, sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  int index = 0;
  int rc = SQLITE_OK;
  (void)(((rc = bind_one(stmt->get(), ++index, values)) == SQLITE_OK) && ...);
  if (rc != SQLITE_OK) return std::unexpected(engine_error(db, "bind"));
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return std::unexpected(engine_error(db, sql.substr(0, 40)));
  return {};
}

// Prepares `sql` with `key` as ?1 and steps through every row, fetching each
// column the way the cheapest row reader must (its type, then the text
// pointer and length, or the number). Returns the number of rows.
[[nodiscard]] SqlResult<std::uint64_t> read_all(sqlite3* db, std::string_view sql, std::string_view key);

}  // namespace bench::floor
