#pragma once
// Reads the columns of one result row in the order the caller asks for them
// and keeps the first failure: once a read has failed, later reads return
// empty values without touching the row, so the row's error is always that
// of the first unreadable column in the caller's order.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "infra/db/connection.h"

namespace mervok_lib::infra::repo {

class ColumnReader {
 public:
  explicit ColumnReader(const db::Statement& row) noexcept : row_(row) {}

  // Views stay valid until the row's statement steps again.
  std::string_view text(int index) { return take(index, &db::Statement::text); }
  std::optional<std::string_view> optional_text(int index) { return take(index, &db::Statement::optional_text); }
  double f64(int index) { return take(index, &db::Statement::f64); }
  std::optional<double> optional_f64(int index) { return take(index, &db::Statement::optional_f64); }
  std::int64_t i64(int index) { return take(index, &db::Statement::i64); }
  std::int32_t i32(int index) { return take(index, &db::Statement::i32); }

  bool failed() const noexcept { return error_.has_value(); }
  // REQUIRES: failed().
  db::DbError take_error() { return std::move(*error_); }

 private:
  template <class T>
  T take(int index, db::DbResult<T> (db::Statement::*read)(int) const) {
    if (error_) return T{};
    auto value = (row_.*read)(index);
    if (!value) {
      error_.emplace(std::move(value.error()));
      return T{};
    }
    return *value;
  }

  const db::Statement& row_;
  std::optional<db::DbError> error_;
};

}  // namespace mervok_lib::infra::repo
