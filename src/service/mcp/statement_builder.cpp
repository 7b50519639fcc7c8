/*
 * Builds the query text and its parameter list side by side, then prepares and binds it. Each
 * clause takes the next free ?N number and stores its value at index N-1. prepare_query checks the
 * statement's parameter count before binding each value as text, in order.
 */
#include "service/mcp/statement_builder.h"

#include "core/numeric.h"


namespace mervok_lib::service::mcp::db {

StatementBuilder::StatementBuilder(std::string_view base, std::vector<std::string> base_values) {
  query_.sql.assign(base);
  query_.params = std::move(base_values);
}

void StatementBuilder::add_clause(std::string_view clause, std::optional<std::string_view> value) {
  if (!value) return;
  query_.sql.append(clause);
  // The number is read before the value is pushed: with one base value, the first present clause
  // gets ?2 and its value lands at index 1.
  append_number(static_cast<std::int64_t>(query_.params.size()) + 1);
  query_.params.emplace_back(*value);
}

void StatementBuilder::append_number(std::int64_t value) { core::append_integer(query_.sql, value); }

infra::db::DbResult<infra::db::Statement> prepare_query(const infra::db::Connection& conn, const BuiltQuery& query) {
  auto stmt = conn.prepare(query.sql);
  if (!stmt) return stmt;
  if (auto counted = stmt->check_parameter_count(static_cast<int>(query.params.size())); !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  for (std::size_t i = 0; i < query.params.size(); ++i) {
    if (auto bound = stmt->bind_text(static_cast<int>(i) + 1, query.params[i]); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
  }
  return stmt;
}

}  // namespace mervok_lib::service::mcp::db
