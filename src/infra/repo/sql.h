#pragma once
// What the three repositories share: identifier texts on the stack, binding
// by number without copies, running a statement, collecting rows, and the
// repositories' error convention.
//
// Lifetime rule for everything here: texts are bound without copying, so
// every text handed in must outlive the statement it is bound to. Declare the
// texts before the statement (or pass them into run_statement, which
// finalises its statement before it returns).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/uuid.h"
#include "infra/db/connection.h"

namespace mervok_lib::infra::repo::sql {

// The lower-case hyphenated text of an id, formed without a heap allocation.
class IdText {
 public:
  explicit IdText(const core::Uuid& id) noexcept { id.write_to(chars_.data()); }
  std::string_view view() const noexcept { return {chars_.data(), chars_.size()}; }

 private:
  std::array<char, core::Uuid::kTextLength> chars_;
};

// One overload per kind of value a repository binds; an absent optional is
// NULL. Texts are not copied.
inline db::DbResult<void> bind_one(db::Statement& statement, int index, std::string_view text) {
  return statement.bind_text(index, text);
}
inline db::DbResult<void> bind_one(db::Statement& statement, int index, const std::string& text) {
  return statement.bind_text(index, text);
}
inline db::DbResult<void> bind_one(db::Statement& statement, int index, const std::optional<std::string>& text) {
  return text ? statement.bind_text(index, *text) : statement.bind_null(index);
}
inline db::DbResult<void> bind_one(db::Statement& statement, int index, double value) {
  return statement.bind_f64(index, value);
}
inline db::DbResult<void> bind_one(db::Statement& statement, int index, std::optional<double> value) {
  return statement.bind_optional_f64(index, value);
}
inline db::DbResult<void> bind_one(db::Statement& statement, int index, std::int32_t value) {
  return statement.bind_i64(index, value);
}
inline db::DbResult<void> bind_one(db::Statement& statement, int index, std::int64_t value) {
  return statement.bind_i64(index, value);
}

// Binds `values` to ?1, ?2, ... in order; the first failing bind ends it.
template <class... Values>
[[nodiscard]] db::DbResult<void> bind_all(db::Statement& statement, const Values&... values) {
  db::DbResult<void> result;
  int index = 0;
  (void)((result = bind_one(statement, ++index, values)) && ...);
  return result;
}

// Prepares `text` afresh and binds `values`; the texts among them must
// outlive the statement returned.
template <class... Values>
[[nodiscard]] db::DbResult<db::Statement> prepare_bound(const db::Connection& connection, std::string_view text,
                                                        const Values&... values) {
  auto statement = connection.prepare(text);
  if (!statement) return statement;
  if (auto bound = bind_all(*statement, values...); !bound) return std::unexpected(std::move(bound.error()));
  return statement;
}

// Prepares `text` afresh, binds `values` and steps it to completion.
template <class... Values>
[[nodiscard]] db::DbResult<void> run_statement(const db::Connection& connection, std::string_view text,
                                               const Values&... values) {
  auto statement = prepare_bound(connection, text, values...);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->run();
}

// Steps `statement` to the end, turning each row into a record with `read`
// (a callable taking the statement, returning DbResult<Record>). The first
// failing step or row ends it: no partial list comes back.
template <class Record, class Reader>
[[nodiscard]] db::DbResult<std::vector<Record>> collect_rows(db::Statement& statement, Reader read) {
  std::vector<Record> records;
  for (;;) {
    auto has_row = statement.step();
    if (!has_row) return std::unexpected(std::move(has_row.error()));
    if (!*has_row) return records;
    auto record = read(statement);
    if (!record) return std::unexpected(std::move(record.error()));
    records.push_back(std::move(*record));
  }
}

// As collect_rows, for records filled where the list keeps them: `fill`
// takes the statement and a default-made Record& and returns
// DbResult<void>. Saves moving every record out of a result and into the
// list. A record left half filled by a failing row goes with the list.
template <class Record, class Fill>
[[nodiscard]] db::DbResult<std::vector<Record>> collect_rows_in_place(db::Statement& statement, Fill fill) {
  std::vector<Record> records;
  for (;;) {
    auto has_row = statement.step();
    if (!has_row) return std::unexpected(std::move(has_row.error()));
    if (!*has_row) return records;
    if (auto filled = fill(statement, records.emplace_back()); !filled) {
      return std::unexpected(std::move(filled.error()));
    }
  }
}

// Steps `statement` once: the first row's record, nullopt when there is none.
template <class Record, class Reader>
[[nodiscard]] db::DbResult<std::optional<Record>> first_row(db::Statement& statement, Reader read) {
  auto has_row = statement.step();
  if (!has_row) return std::unexpected(std::move(has_row.error()));
  if (!*has_row) return std::optional<Record>();
  auto record = read(statement);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<Record>(std::move(*record));
}

// Runs one statement without parameters (the deletes); the number of changed
// rows is of no interest, and an empty table is no error.
[[nodiscard]] inline core::Result<void> execute_plain(const db::Connection& connection, std::string_view text) {
  auto changed = connection.execute(text);
  if (!changed) return std::unexpected(core::ChainedError::from(changed.error()));
  return {};
}

// The repositories' error convention: reads, deletes and the snapshot upsert
// pass the database error on as a chained error without context...
template <class T>
[[nodiscard]] core::Result<T> chained(db::DbResult<T>&& result) {
  if (!result) return std::unexpected(core::ChainedError::from(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// ...while the asset writes put their context message over it.
[[nodiscard]] inline core::Result<void> in_context(const char* context, const db::DbResult<void>& result) {
  if (!result) return std::unexpected(core::ChainedError::with_context(context, result.error()));
  return {};
}

}  // namespace mervok_lib::infra::repo::sql
