/*
 * Builds the texts of the three error types: each DbError factory fixes a kind and a message, with
 * an extended code of 0 except for engine failures, while JsonError and ChainedError format their
 * stored parts on demand. ChainedError::with_context flattens a wrapped error into one
 * outermost-first list of cause strings, and debug() lays that list out. All text goes through
 * concat, which sizes the result before copying.
 */
#include "core/error.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace mervok_lib::core {

namespace {

// The error texts are built once per failure, never on a success path, so
// plain string concatenation is enough here.
std::string concat(std::initializer_list<std::string_view> parts) {
  // Summing the part sizes first lets one reserve cover the whole text: {"Invalid column name: ",
  // "id"} reserves 21 + 2 = 23 bytes and appends without regrowth.
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace

// The only factory that stores a nonzero code; code() later derives the primary code from its low
// 8 bits.
DbError DbError::engine(int extended_code, std::string message) {
  return DbError(Kind::Engine, extended_code, std::move(message));
}

DbError DbError::query_returned_no_rows() {
  return DbError(Kind::QueryReturnedNoRows, 0, "Query returned no rows");
}

DbError DbError::invalid_column_name(std::string_view name) {
  return DbError(Kind::InvalidColumnName, 0, concat({"Invalid column name: ", name}));
}

DbError DbError::invalid_column_type(std::string_view type_name, int index, std::string_view column_name) {
  const std::string at = std::to_string(index);
  return DbError(Kind::InvalidColumnType, 0,
                 concat({"Invalid column type ", type_name, " at index: ", at, ", name: ", column_name}));
}

DbError DbError::integral_value_out_of_range(int index, long long value) {
  const std::string number = std::to_string(value);
  const std::string at = std::to_string(index);
  return DbError(Kind::IntegralValueOutOfRange, 0, concat({"Integer ", number, " out of range at index ", at}));
}

DbError DbError::conversion_failure(std::string_view type_name, int index, std::string_view detail) {
  const std::string at = std::to_string(index);
  return DbError(Kind::FromSqlConversionFailure, 0,
                 concat({"Conversion error from type ", type_name, " at index: ", at, ", ", detail}));
}

DbError DbError::invalid_parameter_count(int got, int needed) {
  const std::string got_text = std::to_string(got);
  const std::string needed_text = std::to_string(needed);
  return DbError(Kind::InvalidParameterCount, 0,
                 concat({"Wrong number of parameters passed to query. Got ", got_text, ", needed ", needed_text}));
}

DbError DbError::execute_returned_results() {
  return DbError(Kind::ExecuteReturnedResults, 0, "Execute returned results - did you mean to call query?");
}

DbError DbError::invalid_query() { return DbError(Kind::InvalidQuery, 0, "Query is not read-only"); }

std::string DbError::debug() const {
  // Only engine failures show codes: an extended code of 2067 prints "code 19, extended 2067",
  // since 2067 & 0xff is 19.
  if (kind_ == Kind::Engine) {
    const std::string primary = std::to_string(code());
    const std::string extended = std::to_string(extended_code_);
    return concat({"database error (code ", primary, ", extended ", extended, "): ", text_});
  }
  return concat({"database error: ", text_});
}

std::string JsonError::display() const {
  const std::string line = std::to_string(line_);
  const std::string column = std::to_string(column_);
  return concat({message_, " at line ", line, " column ", column});
}

// The cause's own message becomes the first cause and its causes follow, so the chain stays one
// flat level: wrapping B (causes [C]) under "A" gives message "A" with causes [B, C].
ChainedError ChainedError::with_context(std::string context, ChainedError cause) {
  ChainedError out(std::move(context));
  out.causes_.reserve(1 + cause.causes_.size());
  out.causes_.push_back(std::move(cause.message_));
  for (std::string& deeper : cause.causes_) out.causes_.push_back(std::move(deeper));
  return out;
}

std::string ChainedError::debug() const {
  std::string out = message_;
  if (causes_.empty()) return out;
  out += "\n\nCaused by:";
  // A single cause is printed without a number; with several, numbering starts at 0.
  if (causes_.size() == 1) {
    out += "\n    ";
    out += causes_.front();
    return out;
  }
  for (std::size_t i = 0; i < causes_.size(); ++i) {
    out += "\n    ";
    out += std::to_string(i);
    out += ": ";
    out += causes_[i];
  }
  return out;
}

}  // namespace mervok_lib::core
