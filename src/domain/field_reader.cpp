/*
 * Defines the scalar read_field overloads. Each one peeks the next non-blank character with
 * peek_ws and decides from it whether the value has the right kind. It then consumes that
 * character with bump and lets read_string, read_number or parse_ident take the rest. Faults are
 * recorded in the scanner through wrong_value, invalid_type, invalid_value or fail, and the
 * overload returns false. Nullable kinds try read_null first and otherwise fall through to the
 * plain reader.
 */
#include "domain/field_reader.h"

#include <limits>
#include <string>
#include <utility>

namespace mervok_lib::domain::reader {
namespace {

constexpr std::string_view kDecimalExpected = "a Decimal type representing a fixed-point number";

// A JSON number can only open with a minus sign or a digit; a leading '+' or '.' is left to
// wrong_value.
bool is_number_start(int next) noexcept { return next == '-' || (next >= '0' && next <= '9'); }

// A string value as text (a view valid until the next string is read).
bool read_text(Scanner& scanner, std::string_view& text, std::string_view expected) {
  const int next = scanner.peek_ws();
  if (next != '"') return wrong_value(scanner, next, expected);
  scanner.bump();
  return scanner.read_string(text);
}

bool read_number(Scanner& scanner, json::Number& number, std::string_view expected) {
  const int next = scanner.peek_ws();
  if (!is_number_start(next)) return wrong_value(scanner, next, expected);
  return scanner.read_number(number);
}

// null for none; true when null was read.
bool read_null(Scanner& scanner, bool& was_null) {
  was_null = scanner.peek_ws() == 'n';
  if (!was_null) return true;
  scanner.bump();
  return scanner.parse_ident("ull");
}

std::string describe(const json::Number& number) {
  std::string text;
  number.describe(text);
  return text;
}

}  // namespace

// The reason depends only on whether the text has ended, and the result is always false, so
// callers can return it directly.
bool wrong_value(Scanner& scanner, int next, std::string_view expected) {
  if (next == Scanner::kEof) return scanner.fail_peek("EOF while parsing a value");
  return scanner.invalid_type(expected);
}

bool read_field(Scanner& scanner, core::Uuid& out) {
  std::string_view text;
  if (!read_text(scanner, text, "a formatted UUID string")) return false;
  auto parsed = core::Uuid::parse(text);
  // The parser's reason is kept whole behind the prefix, e.g. "UUID parsing failed: invalid group
  // count: expected 5, found 4".
  if (!parsed) return scanner.fail("UUID parsing failed: " + parsed.error());
  out = *parsed;
  return true;
}

bool read_field(Scanner& scanner, std::string& out) {
  std::string_view text;
  if (!read_text(scanner, text, "a string")) return false;
  out.assign(text);
  return true;
}

bool read_field(Scanner& scanner, std::optional<std::string>& out) {
  bool was_null = false;
  if (!read_null(scanner, was_null)) return false;
  if (was_null) {
    out.reset();
    return true;
  }
  std::string_view text;
  if (!read_text(scanner, text, "a string")) return false;
  out.emplace(text);
  return true;
}

bool read_field(Scanner& scanner, std::int32_t& out) {
  constexpr std::string_view kExpected = "i32";
  json::Number number;
  if (!read_number(scanner, number, kExpected)) return false;
  switch (number.kind) {
    case json::Number::Kind::Unsigned:
      // Example: 2147483648 arrives as Unsigned, exceeds the maximum and is refused as an invalid
      // value; 2147483647 is kept.
      if (number.u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return scanner.invalid_value(describe(number), kExpected);
      }
      out = static_cast<std::int32_t>(number.u);
      return true;
    case json::Number::Kind::Signed:
      // Only the lower bound is checked for this kind; -2147483649 is refused.
      if (number.i < std::numeric_limits<std::int32_t>::min()) {
        return scanner.invalid_value(describe(number), kExpected);
      }
      out = static_cast<std::int32_t>(number.i);
      return true;
    case json::Number::Kind::Float:
      break;
  }
  // A Float number such as 1.5 is never truncated: it is reported as a wrong type for i32.
  return scanner.fail("invalid type: " + describe(number) + ", expected " + std::string(kExpected));
}

bool read_field(Scanner& scanner, double& out) {
  json::Number number;
  if (!read_number(scanner, number, "f64")) return false;
  out = number.as_f64();
  return true;
}

bool read_field(Scanner& scanner, std::optional<double>& out) {
  bool was_null = false;
  if (!read_null(scanner, was_null)) return false;
  if (was_null) {
    out.reset();
    return true;
  }
  // emplace() first gives the optional a 0.0 value, which the plain double reader then overwrites.
  return read_field(scanner, out.emplace());
}

bool read_field(Scanner& scanner, bool& out) {
  const int next = scanner.peek_ws();
  if (next == 't' || next == 'f') {
    scanner.bump();
    out = next == 't';
    // The first letter alone decides the value, and parse_ident must then find the rest, so "tru"
    // fails after out was already set.
    return scanner.parse_ident(out ? "rue" : "alse");
  }
  return wrong_value(scanner, next, "a boolean");
}

bool read_field(Scanner& scanner, core::Date& out) {
  std::string_view text;
  if (!read_text(scanner, text, "a formatted date string")) return false;
  auto parsed = core::Date::parse(text);
  if (!parsed) return scanner.fail(std::move(parsed.error()));
  out = *parsed;
  return true;
}

bool read_field(Scanner& scanner, core::UtcDateTime& out) {
  std::string_view text;
  if (!read_text(scanner, text, "an RFC 3339 formatted date and time string")) return false;
  auto parsed = core::UtcDateTime::parse(text);
  if (!parsed) return scanner.fail(std::move(parsed.error()));
  out = *parsed;
  return true;
}

// A decimal takes any JSON value and judges it itself, so an array or object
// is entered before it is refused: the fault stands after the opening bracket
// and the blanks behind it (and after the closing one when it follows).
bool read_field(Scanner& scanner, core::Decimal& out) {
  const int next = scanner.peek_ws();
  if (next == '"') {
    scanner.bump();
    std::string_view text;
    if (!scanner.read_string(text)) return false;
    auto parsed = core::Decimal::parse(text);
    if (!parsed) {
      std::string description = "string ";
      json::append_debug_quoted(description, text);
      // A rejected string is described as "string " followed by its text as append_debug_quoted
      // renders it.
      return scanner.invalid_value(description, kDecimalExpected);
    }
    out = *parsed;
    return true;
  }
  if (is_number_start(next)) {
    json::Number number;
    if (!scanner.read_number(number)) return false;
    switch (number.kind) {
      case json::Number::Kind::Unsigned:
        // Whole numbers go in from their exact 64-bit value, with no rounding through double.
        out = core::Decimal::from_u64(number.u);
        return true;
      case json::Number::Kind::Signed:
        out = core::Decimal::from_i64(number.i);
        return true;
      case json::Number::Kind::Float:
        break;
    }
    // Only Float numbers reach this point; from_f64 may refuse the value, and the fault then
    // describes the number itself.
    auto converted = core::Decimal::from_f64(number.f);
    if (!converted) return scanner.invalid_value(describe(number), kDecimalExpected);
    out = *converted;
    return true;
  }
  if (next == '[') {
    scanner.bump();
    return scanner.fail_in_array("invalid type: sequence, expected " + std::string(kDecimalExpected));
  }
  if (next == '{') {
    scanner.bump();
    return scanner.fail_in_object("invalid type: map, expected " + std::string(kDecimalExpected));
  }
  return wrong_value(scanner, next, kDecimalExpected);
}

}  // namespace mervok_lib::domain::reader
