#include "infra/db/connection.h"

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/utf8.h"

namespace mervok_lib::infra::db {

namespace {

using core::Utf8Fault;

std::string describe(const Utf8Fault& fault) {
  if (fault.length == 0) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault.index);
  }
  return "invalid utf-8 sequence of " + std::to_string(fault.length) + " bytes from index " +
         std::to_string(fault.index);
}

DbError error_of(sqlite3* db) { return DbError::engine(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

// For failures that have no connection to ask, or that the engine reports
// only through the return code.
DbError error_of_code(int rc) { return DbError::engine(rc, sqlite3_errstr(rc)); }

DbError column_out_of_range() { return error_of_code(SQLITE_RANGE); }

bool only_whitespace(const char* begin, const char* end) noexcept {
  for (; begin != end; ++begin) {
    const char c = *begin;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

}  // namespace

void Connection::Close::operator()(sqlite3* db) const noexcept {
  // close_v2 defers the close until a statement that outlived its connection
  // is finalised, instead of failing and leaking the handle.
  sqlite3_close_v2(db);
}

void Statement::Finalize::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

DbResult<Connection> Connection::open(std::string_view path) {
  if (const auto nul = path.find('\0'); nul != std::string_view::npos) {
    // SQLite would silently open the prefix before the NUL instead.
    return std::unexpected(DbError::engine(
        SQLITE_CANTOPEN, "unable to open database file: path contains a NUL byte at position " + std::to_string(nul)));
  }
  const std::string file(path);
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(raw);  // a failed open still hands out a handle that must be closed
  if (rc != SQLITE_OK) {
    return std::unexpected(raw != nullptr ? error_of(raw) : error_of_code(rc));
  }
  if (sqlite3_extended_result_codes(raw, 1) != SQLITE_OK || sqlite3_busy_timeout(raw, 5000) != SQLITE_OK) {
    return std::unexpected(error_of(raw));
  }
  // Through the configuration rather than a PRAGMA, so enforcement holds
  // before the caller's first statement.
  int enforced = 0;
  if (const int fk = sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &enforced); fk != SQLITE_OK) {
    return std::unexpected(error_of_code(fk));
  }
  if (enforced != 1) {
    return std::unexpected(DbError::engine(SQLITE_ERROR, "foreign-key enforcement is not available in this SQLite"));
  }
  return connection;
}

DbResult<Statement> Connection::prepare(std::string_view sql) const {
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(error_of_code(SQLITE_TOOBIG));
  sqlite3* db = db_.get();
  // SQLite refuses a null text as misuse; a default view is the empty text.
  const char* text = sql.data() != nullptr ? sql.data() : "";
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, text, static_cast<int>(sql.size()), &raw, &tail);
  Statement statement(raw);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db));
  // A text holding only comments or whitespace prepares to no statement at
  // all (raw stays null); that Statement has no parameters and no columns
  // and is done at its first step.
  const char* end = text + sql.size();
  if (raw != nullptr && tail != nullptr && tail != end && !only_whitespace(tail, end)) {
    // Only the first statement would ever run; refuse rather than drop the
    // rest silently. Trailing comments are fine: they prepare to nothing.
    sqlite3_stmt* next = nullptr;
    // A rest that fails to prepare (it may name a table the first statement
    // creates) is just as much a statement that would not run.
    const int next_rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, nullptr);
    const Statement rest(next);
    if (next_rc != SQLITE_OK || next != nullptr) {
      return std::unexpected(DbError::engine(SQLITE_MISUSE, "Multiple statements provided"));
    }
  }
  return statement;
}

DbResult<std::int64_t> Connection::execute(std::string_view sql) const {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (statement->handle() == nullptr) return 0;  // the changes count would be a stale one
  if (auto counted = statement->check_parameter_count(0); !counted) return std::unexpected(std::move(counted.error()));
  if (auto ran = statement->run(); !ran) return std::unexpected(std::move(ran.error()));
  return sqlite3_changes64(db_.get());
}

bool Connection::in_transaction() const noexcept { return sqlite3_get_autocommit(db_.get()) == 0; }

std::string_view type_name(ValueType type) noexcept {
  switch (type) {
    case ValueType::Null:
      return "Null";
    case ValueType::Integer:
      return "Integer";
    case ValueType::Real:
      return "Real";
    case ValueType::Text:
      return "Text";
    case ValueType::Blob:
      return "Blob";
  }
  return "Null";
}

DbError Statement::error() const { return error_of(sqlite3_db_handle(stmt_.get())); }

namespace {

// The bind calls report through the return code; the connection's error
// message is only there when the statement exists.
DbResult<void> bind_result(sqlite3_stmt* stmt, int rc) {
  if (rc == SQLITE_OK) return {};
  if (stmt == nullptr) return std::unexpected(error_of_code(SQLITE_RANGE));
  return std::unexpected(error_of(sqlite3_db_handle(stmt)));
}

// SQLite binds a null pointer as SQL NULL, even with a zero length; an empty
// view must still bind the empty text.
const char* text_pointer(std::string_view text) noexcept { return text.data() != nullptr ? text.data() : ""; }

}  // namespace

DbResult<void> Statement::bind_text(int index, std::string_view text) {
  return bind_result(stmt_.get(), sqlite3_bind_text64(stmt_.get(), index, text_pointer(text), text.size(),
                                                      SQLITE_STATIC, SQLITE_UTF8));
}

DbResult<void> Statement::bind_text_copy(int index, std::string_view text) {
  return bind_result(stmt_.get(), sqlite3_bind_text64(stmt_.get(), index, text_pointer(text), text.size(),
                                                      SQLITE_TRANSIENT, SQLITE_UTF8));
}

DbResult<void> Statement::bind_optional_text(int index, const std::optional<std::string>& text) {
  // Copied: the optional is easily a temporary of the calling expression.
  if (!text) return bind_null(index);
  return bind_text_copy(index, *text);
}

DbResult<void> Statement::bind_i64(int index, std::int64_t value) {
  return bind_result(stmt_.get(), sqlite3_bind_int64(stmt_.get(), index, value));
}

DbResult<void> Statement::bind_f64(int index, double value) {
  return bind_result(stmt_.get(), sqlite3_bind_double(stmt_.get(), index, value));
}

DbResult<void> Statement::bind_optional_f64(int index, std::optional<double> value) {
  if (!value) return bind_null(index);
  return bind_f64(index, *value);
}

DbResult<void> Statement::bind_null(int index) {
  return bind_result(stmt_.get(), sqlite3_bind_null(stmt_.get(), index));
}

int Statement::parameter_count() const noexcept { return sqlite3_bind_parameter_count(stmt_.get()); }

DbResult<void> Statement::check_parameter_count(int got) const {
  const int needed = parameter_count();
  if (got != needed) return std::unexpected(DbError::invalid_parameter_count(got, needed));
  return {};
}

DbResult<bool> Statement::step() {
  if (!stmt_) return false;
  // A step that starts a run may re-prepare the statement first.
  if (sqlite3_stmt_busy(stmt_.get()) == 0) names_.clear();
  switch (sqlite3_step(stmt_.get())) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      return std::unexpected(error());
  }
}

DbResult<void> Statement::run() {
  auto stepped = step();
  if (!stepped) return std::unexpected(std::move(stepped.error()));
  if (*stepped) return std::unexpected(DbError::execute_returned_results());
  return {};
}

int Statement::column_count() const noexcept { return sqlite3_column_count(stmt_.get()); }

namespace {

ValueType value_type(int fundamental) noexcept {
  switch (fundamental) {
    case SQLITE_INTEGER:
      return ValueType::Integer;
    case SQLITE_FLOAT:
      return ValueType::Real;
    case SQLITE_TEXT:
      return ValueType::Text;
    case SQLITE_BLOB:
      return ValueType::Blob;
    default:
      return ValueType::Null;
  }
}

}  // namespace

ValueType Statement::column_type(int index) const noexcept {
  return value_type(sqlite3_column_type(stmt_.get(), index));
}

std::string_view Statement::column_name(int index) const noexcept {
  const char* name = sqlite3_column_name(stmt_.get(), index);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

namespace {

// The names are kept as one buffer of length-prefixed entries: one
// allocation per run, and a scan that compares lengths before bytes.
void copy_names(sqlite3_stmt* stmt, int count, std::string& names) {
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    const auto length = static_cast<std::uint32_t>(name != nullptr ? std::strlen(name) : 0);
    names.append(reinterpret_cast<const char*>(&length), sizeof length);
    if (name != nullptr) names.append(name, length);
  }
}

}  // namespace

DbResult<int> Statement::column_index(std::string_view name) const {
  // Called for every column of every row: compare in place, allocate nothing
  // once the names are copied.
  const int count = column_count();
  if (names_.empty()) copy_names(stmt_.get(), count, names_);
  const char* entry = names_.data();
  for (int i = 0; i < count; ++i) {
    std::uint32_t length;
    std::memcpy(&length, entry, sizeof length);
    entry += sizeof length;
    if (length == name.size() && std::memcmp(entry, name.data(), length) == 0) return i;
    entry += length;
  }
  return std::unexpected(DbError::invalid_column_name(name));
}

namespace {

// The common guard of the typed reads: the index names a column and its
// value has one of the accepted storage classes.
template <class... Accepted>
DbResult<ValueType> checked_type(const Statement& statement, int index, Accepted... accepted) {
  if (index < 0 || index >= statement.column_count()) return std::unexpected(column_out_of_range());
  const ValueType type = statement.column_type(index);
  if (((type == accepted) || ...)) return type;
  return std::unexpected(DbError::invalid_column_type(type_name(type), index, statement.column_name(index)));
}

}  // namespace

namespace {

// True when no byte has its high bit set. Column texts are almost always
// ASCII, and this settles them a word at a time without a branch per byte;
// only a text that fails it goes through the full UTF-8 check.
bool is_ascii(std::string_view text) noexcept {
  const char* p = text.data();
  const std::size_t size = text.size();
  std::uint64_t seen = 0;
  std::uint64_t word = 0;
  if (size >= sizeof word) {
    for (std::size_t i = 0; i + sizeof word <= size; i += sizeof word) {
      std::memcpy(&word, p + i, sizeof word);
      seen |= word;
    }
    // The last, possibly overlapping, word covers the rest.
    std::memcpy(&word, p + size - sizeof word, sizeof word);
    seen |= word;
  } else {
    for (std::size_t i = 0; i < size; ++i) seen |= static_cast<unsigned char>(p[i]);
  }
  return (seen & 0x8080808080808080ULL) == 0;
}

// Column `index` as text: a TEXT value holding valid UTF-8, or nullopt for
// NULL when `null_allowed`; any other storage class is the column-type error.
//
// The value is fetched once and its type, bytes and length are taken from
// it, where the column routines would fetch it three times behind the API's
// entry guard; rows are read column by column, so this is the access layer's
// hottest path. SQLite calls such a value unprotected, which matters only
// for a connection with a mutex: in the multi-thread mode that
// SQLITE_OPEN_NOMUTEX gives every connection here, protected and unprotected
// values are the same and the value routines may read it.
DbResult<std::optional<std::string_view>> read_text(const Statement& statement, int index, bool null_allowed) {
  if (index < 0 || index >= statement.column_count()) return std::unexpected(column_out_of_range());
  sqlite3_value* value = sqlite3_column_value(statement.handle(), index);
  const ValueType type = value_type(sqlite3_value_type(value));
  if (type != ValueType::Text) {
    if (type == ValueType::Null && null_allowed) return std::nullopt;
    return std::unexpected(DbError::invalid_column_type(type_name(type), index, statement.column_name(index)));
  }
  // Pointer first, then the length, as SQLite asks: the length call must not
  // trigger a conversion that would move the bytes.
  const auto* bytes = sqlite3_value_text(value);
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
  if (bytes == nullptr) return std::unexpected(error_of_code(SQLITE_NOMEM));
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  if (is_ascii(text)) return text;
  if (const auto fault = core::find_utf8_fault(text)) {
    return std::unexpected(DbError::conversion_failure("Text", index, describe(*fault)));
  }
  return text;
}

}  // namespace

DbResult<std::string_view> Statement::text(int index) const {
  auto value = read_text(*this, index, false);
  if (!value) return std::unexpected(std::move(value.error()));
  return **value;
}

DbResult<std::optional<std::string_view>> Statement::optional_text(int index) const {
  return read_text(*this, index, true);
}

DbResult<double> Statement::f64(int index) const {
  auto type = checked_type(*this, index, ValueType::Real, ValueType::Integer);
  if (!type) return std::unexpected(std::move(type.error()));
  if (*type == ValueType::Integer) return static_cast<double>(sqlite3_column_int64(stmt_.get(), index));
  return sqlite3_column_double(stmt_.get(), index);
}

DbResult<std::optional<double>> Statement::optional_f64(int index) const {
  // One type lookup serves both the NULL test and the type check.
  auto type = checked_type(*this, index, ValueType::Real, ValueType::Integer, ValueType::Null);
  if (!type) return std::unexpected(std::move(type.error()));
  switch (*type) {
    case ValueType::Null:
      return std::nullopt;
    case ValueType::Integer:
      return static_cast<double>(sqlite3_column_int64(stmt_.get(), index));
    case ValueType::Real:
    case ValueType::Text:
    case ValueType::Blob:
      break;
  }
  return sqlite3_column_double(stmt_.get(), index);
}

DbResult<std::int64_t> Statement::i64(int index) const {
  if (auto type = checked_type(*this, index, ValueType::Integer); !type) {
    return std::unexpected(std::move(type.error()));
  }
  return sqlite3_column_int64(stmt_.get(), index);
}

DbResult<std::int32_t> Statement::i32(int index) const {
  auto value = i64(index);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(DbError::integral_value_out_of_range(index, *value));
  }
  return static_cast<std::int32_t>(*value);
}

}  // namespace mervok_lib::infra::db
