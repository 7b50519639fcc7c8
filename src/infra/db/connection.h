#pragma once
// The SQLite access layer: connections opened by the one open rule,
// statements prepared per call, typed binding and column reads whose
// failures are the matching DbError.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mervok_lib::infra::db {

using core::DbError;
template <class T>
using DbResult = std::expected<T, DbError>;

class Statement;

// One open SQLite connection. Whoever opens it owns it; borrowers hold a
// reference (or the raw handle) for the length of a call.
class Connection {
 public:
  // Read-write, the file created when missing, extended result codes, a
  // 5000 ms busy timeout, and foreign-key enforcement on from the moment of
  // opening (through the connection's configuration, not a statement). A
  // path holding a NUL byte is refused with the engine's SQLITE_CANTOPEN
  // error; a failed open still closes the handle.
  [[nodiscard]] static DbResult<Connection> open(std::string_view path);

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  ~Connection() = default;

  // Prepares `sql` afresh; there is no statement cache.
  [[nodiscard]] DbResult<Statement> prepare(std::string_view sql) const;

  // Runs one statement without parameters to completion; a statement that
  // yields a row fails with "Execute returned results - did you mean to
  // call query?". Returns the number of changed rows.
  DbResult<std::int64_t> execute(std::string_view sql) const;

  // True while a transaction is open (the connection is not in autocommit).
  bool in_transaction() const noexcept;

  sqlite3* handle() const noexcept { return db_.get(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const noexcept;
  };
  explicit Connection(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Close> db_;
};

// Storage class of a column value, named as in the column-type error.
enum class ValueType { Null, Integer, Real, Text, Blob };
std::string_view type_name(ValueType type) noexcept;

// A prepared statement, finalised when it goes out of scope. Parameters and
// columns are numbered as SQLite numbers them: parameters from 1, columns
// from 0.
class Statement {
 public:
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;
  ~Statement() = default;

  // Binding. bind_text does not copy: the text must stay alive and unchanged
  // until the statement is stepped to completion, reset or finalised.
  // bind_text_copy copies it, and so does bind_optional_text.
  DbResult<void> bind_text(int index, std::string_view text);
  DbResult<void> bind_text_copy(int index, std::string_view text);
  DbResult<void> bind_optional_text(int index, const std::optional<std::string>& text);
  DbResult<void> bind_i64(int index, std::int64_t value);
  DbResult<void> bind_f64(int index, double value);
  DbResult<void> bind_optional_f64(int index, std::optional<double> value);
  DbResult<void> bind_null(int index);
  int parameter_count() const noexcept;
  // "Wrong number of parameters passed to query. Got {got}, needed {needed}"
  // unless `got` equals the statement's parameter count.
  DbResult<void> check_parameter_count(int got) const;

  // Steps once: true when a row is ready, false when the statement is done.
  DbResult<bool> step();
  // Steps to completion; a row fails with the execute-returned-results error.
  DbResult<void> run();

  // Column reads of the current row. Text views stay valid only until the
  // next step, reset or finalise: copy what must outlive that.
  int column_count() const noexcept;
  ValueType column_type(int index) const noexcept;
  std::string_view column_name(int index) const noexcept;
  // Index of the result column named exactly `name`, or "Invalid column
  // name: {name}".
  DbResult<int> column_index(std::string_view name) const;

  // TEXT holding valid UTF-8 only; any other storage class (NULL included)
  // is "Invalid column type {type} at index: {i}, name: {name}"; invalid
  // UTF-8 is the conversion error.
  DbResult<std::string_view> text(int index) const;
  // As text, with NULL giving nullopt.
  DbResult<std::optional<std::string_view>> optional_text(int index) const;
  // REAL or INTEGER (converted); anything else is the column-type error.
  DbResult<double> f64(int index) const;
  DbResult<std::optional<double>> optional_f64(int index) const;
  // INTEGER only.
  DbResult<std::int64_t> i64(int index) const;
  // INTEGER within the signed 32-bit range; out of range is "Integer {v}
  // out of range at index {i}".
  DbResult<std::int32_t> i32(int index) const;

  // For calls this class does not wrap. Step through step(), not the raw
  // handle, so that column_index notices a new run.
  sqlite3_stmt* handle() const noexcept { return stmt_.get(); }

 private:
  friend class Connection;
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const noexcept;
  };
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  DbError error() const;  // the engine's error for the last failing call
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  // The result column names of the current run, copied at the first
  // column_index call: asking the engine for every name on every row costs
  // more than reading the row. Cleared when step() starts a new run, since
  // a re-prepared statement may name its columns differently.
  mutable std::string names_;
};

}  // namespace mervok_lib::infra::db
