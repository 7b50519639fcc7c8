#pragma once
// Reads one value of a record or field kind from a whole text, the way the
// backup document reads its members, for the record tests.

#include <expected>
#include <string_view>

#include "core/error.h"
#include "domain/field_reader.h"
#include "json/scanner.h"

namespace mervok_lib::domain::testing {

template <class T>
std::expected<T, core::JsonError> read_as(std::string_view text) {
  json::Scanner scanner(text);
  T value{};
  if (!reader::read_field(scanner, value) || !scanner.end_document()) return std::unexpected(scanner.take_error());
  return value;
}

// The fault's message without its place, or "" when the text was read.
template <class T>
std::string message_of(std::string_view text) {
  const auto read = read_as<T>(text);
  return read ? std::string() : read.error().message();
}

}  // namespace mervok_lib::domain::testing
