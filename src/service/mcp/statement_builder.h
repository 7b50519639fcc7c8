#pragma once
// Assembly of the query layer's filtered statements: a base text, optional
// clauses whose parameters are numbered ?1, ?2, ... in text order without
// gaps, a fixed tail, and the owned text values bound to those numbers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infra/db/connection.h"

namespace mervok_lib::service::mcp::db {

// A statement text and its parameter values, value i bound to ?(i+1).
struct BuiltQuery {
  std::string sql;
  std::vector<std::string> params;
};

class StatementBuilder {
 public:
  // `base` ends in a condition that always holds or in the parameters of
  // `base_values`, which become ?1, ?2, ...
  explicit StatementBuilder(std::string_view base, std::vector<std::string> base_values = {});

  // Appends `clause` (such as " AND status = ?") and the next parameter
  // number when `value` is present; an absent value consumes no number.
  void add_clause(std::string_view clause, std::optional<std::string_view> value);
  void append(std::string_view text) { query_.sql.append(text); }
  void append_number(std::int64_t value);

  const BuiltQuery& query() const noexcept { return query_; }
  BuiltQuery finish() && { return std::move(query_); }

 private:
  BuiltQuery query_;
};

// Prepares `query.sql` afresh and binds every value as text, in order. The
// values are bound without copying, so `query` must outlive the statement's
// stepping. A parameter count that differs from the number of values fails
// with the access layer's wrong-parameter-count error.
[[nodiscard]] infra::db::DbResult<infra::db::Statement> prepare_query(const infra::db::Connection& conn,
                                                                      const BuiltQuery& query);

// Runs `query` and reads every row with `read_row(stmt) -> DbResult<T>`, in
// row order. The first failure (prepare, bind, step or a row) is returned as
// its display text and the rows read before it are dropped.
template <class T, class ReadRow>
[[nodiscard]] std::expected<std::vector<T>, std::string> collect_rows(const infra::db::Connection& conn,
                                                                      const BuiltQuery& query, ReadRow&& read_row) {
  auto stmt = prepare_query(conn, query);
  if (!stmt) return std::unexpected(stmt.error().display());
  std::vector<T> rows;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return std::unexpected(has_row.error().display());
    if (!*has_row) break;
    auto row = read_row(*stmt);
    if (!row) return std::unexpected(row.error().display());
    rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace mervok_lib::service::mcp::db
