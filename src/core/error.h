#pragma once
// The three error values of the library, each made where its failure is born,
// and the one result type every fallible call returns.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mervok_lib::core {

// The database access layer's error: either an engine failure (SQLite's
// primary and extended result code with the engine's message) or one of the
// access layer's own conditions.
class DbError {
 public:
  enum class Kind {
    Engine,
    QueryReturnedNoRows,
    InvalidColumnName,
    InvalidColumnType,
    IntegralValueOutOfRange,
    FromSqlConversionFailure,
    InvalidParameterCount,
    ExecuteReturnedResults,
    InvalidQuery,
  };

  // An engine failure; `message` is sqlite3_errmsg/errstr taken right after
  // the failing call.
  static DbError engine(int extended_code, std::string message);
  static DbError query_returned_no_rows();
  static DbError invalid_column_name(std::string_view name);
  // `type_name` is one of "Null", "Integer", "Real", "Text", "Blob".
  static DbError invalid_column_type(std::string_view type_name, int index, std::string_view column_name);
  static DbError integral_value_out_of_range(int index, long long value);
  static DbError conversion_failure(std::string_view type_name, int index, std::string_view detail);
  static DbError invalid_parameter_count(int got, int needed);
  static DbError execute_returned_results();
  // "Query is not read-only": also what the snapshot row reader returns for a
  // stored text that does not parse.
  static DbError invalid_query();

  Kind kind() const noexcept { return kind_; }
  // SQLite primary code (low 8 bits of the extended code); 0 for the access
  // layer's own conditions.
  int code() const noexcept { return extended_code_ & 0xff; }
  int extended_code() const noexcept { return extended_code_; }

  // The display text: the engine's message, or the condition's fixed text.
  const std::string& display() const noexcept { return text_; }
  // The display text with the kind and, for engine failures, the codes.
  std::string debug() const;

 private:
  DbError(Kind kind, int extended_code, std::string text)
      : kind_(kind), extended_code_(extended_code), text_(std::move(text)) {}

  Kind kind_;
  int extended_code_;
  std::string text_;
};

// The JSON reader's error: one message and the place of the fault.
class JsonError {
 public:
  JsonError(std::string message, std::size_t line, std::size_t column)
      : message_(std::move(message)), line_(line), column_(column) {}

  // The message without the position ending, e.g. "missing field `id`".
  const std::string& message() const noexcept { return message_; }
  std::size_t line() const noexcept { return line_; }
  std::size_t column() const noexcept { return column_; }
  // message + " at line L column C"
  std::string display() const;
  std::string debug() const { return display(); }

 private:
  std::string message_;
  std::size_t line_;
  std::size_t column_;
};

// The general error of the services and repositories: a message and the
// chain of causes below it (outermost first).
class ChainedError {
 public:
  explicit ChainedError(std::string message) : message_(std::move(message)) {}
  static ChainedError from(const DbError& error) { return ChainedError(error.display()); }
  static ChainedError from(const JsonError& error) { return ChainedError(error.display()); }

  // `context` becomes the message; the wrapped error's message and causes
  // become the causes.
  static ChainedError with_context(std::string context, ChainedError cause);
  static ChainedError with_context(std::string context, const DbError& cause) {
    return with_context(std::move(context), from(cause));
  }

  const std::string& message() const noexcept { return message_; }
  const std::vector<std::string>& causes() const noexcept { return causes_; }

  // The message; when there are causes, an empty line, "Caused by:" and each
  // cause on an indented line of its own (numbered when there are several).
  std::string debug() const;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

template <class T, class E = ChainedError>
using Result = std::expected<T, E>;

}  // namespace mervok_lib::core
