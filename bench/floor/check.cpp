/*
 * Checks that two database files hold the same portfolio. Both files are opened with
 * open_connection. For each listed table the same SELECT, ordered by its first column, runs on
 * both files, and the two cursors are stepped together. Each cell becomes text tagged with its
 * storage class, so INTEGER 1, REAL 1 and TEXT '1' all differ. The walk stops at the first extra
 * row, engine error or differing cell and returns a message for it; success means every listed
 * table matched.
 */
#include "check.h"

#include <charconv>
#include <string_view>

namespace bench::floor {

namespace {

// The loop in compare_portfolios follows this order, so it decides which table's difference is
// reported when several differ.
constexpr std::string_view kTables[] = {"app_metadata", "institutions", "asset_categories", "assets",
                                        "asset_snapshots", "life_events"};

// Matched by name in every table. In asset_snapshots both are filled with CURRENT_TIMESTAMP at
// write time, so two imports run at different moments would differ there.
bool set_by_database(std::string_view column) { return column == "created_at" || column == "updated_at"; }

// A value as comparable text: its storage class, then its value.
std::string value_text(sqlite3_stmt* stmt, int column) {
  // The type is read before any value is fetched, because a fetch that converts the value makes a
  // later type read meaningless.
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_FLOAT: {
      // The shortest text that reads back as the same double: equal texts
      // are equal bits.
      char digits[32];
      // With no format given, to_chars writes the shortest round-trip form, for example 0.1 as
      // "0.1". That form always fits in the 32 bytes.
      const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_double(stmt, column)).ptr;
      return "REAL " + std::string(digits, end);
    }
    case SQLITE_INTEGER:
      return "INTEGER " + std::to_string(sqlite3_column_int64(stmt, column));
    // Covers TEXT and BLOB. Both are compared as raw bytes under the "TEXT " tag. A null pointer
    // comes with a length of 0 and is read as empty.
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return "TEXT " + std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
  }
}

SqlResult<void> compare_table(sqlite3* floor, sqlite3* library, std::string_view table) {
  // ORDER BY 1 makes both files return rows in first-column order, whatever order they were stored
  // in.
  const std::string sql = "SELECT * FROM " + std::string(table) + " ORDER BY 1";
  auto a = prepare(floor, sql);
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = prepare(library, sql);
  if (!b) return std::unexpected(std::move(b.error()));
  // The count comes from the floor statement, and the library cursor is read at the same
  // positions.
  const int columns = sqlite3_column_count(a->get());
  for (long row = 0;; ++row) {
    const int rc_a = sqlite3_step(a->get());
    const int rc_b = sqlite3_step(b->get());
    // A row count mismatch shows up here as ROW on one side and DONE on the other. For example, if
    // the floor has 3 rows and the library 4, row 3 fails here.
    if (rc_a != rc_b) {
      return std::unexpected(std::string(table) + ": row " + std::to_string(row) + " exists in only one file");
    }
    if (rc_a == SQLITE_DONE) return {};
    // Both sides returned the same non-ROW, non-DONE code, which is reported with the floor
    // connection's message.
    if (rc_a != SQLITE_ROW) return std::unexpected(engine_error(floor, table));
    for (int c = 0; c < columns; ++c) {
      const std::string_view name = sqlite3_column_name(a->get(), c);
      if (set_by_database(name)) continue;
      const std::string mine = value_text(a->get(), c);
      const std::string theirs = value_text(b->get(), c);
      if (mine != theirs) {
        // The row's first column (the ordering key) identifies the row in the message.
        return std::unexpected(std::string(table) + " row " + value_text(a->get(), 0) + ", column " +
                               std::string(name) + ": floor " + mine + ", library " + theirs);
      }
    }
  }
}

}  // namespace

// Stops at the first table that differs. Both connections close when their handles leave scope.
SqlResult<void> compare_portfolios(const std::string& floor_db, const std::string& library_db) {
  auto floor = open_connection(floor_db);
  if (!floor) return std::unexpected(std::move(floor.error()));
  auto library = open_connection(library_db);
  if (!library) return std::unexpected(std::move(library.error()));
  for (const std::string_view table : kTables) {
    if (auto same = compare_table(floor->get(), library->get(), table); !same) return same;
  }
  return {};
}

}  // namespace bench::floor
