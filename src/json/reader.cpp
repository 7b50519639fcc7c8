/*
 * Builds generic JSON values by recursive descent over a Scanner. read_any dispatches on the first
 * non-blank character. read_array and read_object step over separators and brackets with
 * next_element and next_key and read each member through read_any again. A remaining-depth count
 * is passed down every call. parse_string_array walks one flat array without building Values and
 * gives up on any element that is not a string.
 */
#include "json/reader.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "json/scanner.h"

namespace mervok_lib::json {
namespace {

// A generic value is built, so it is also destroyed recursively; the depth
// limit keeps both the reading and the destruction off the end of the stack.
// 127 levels are read; the 128th opening bracket fails.
constexpr int kDepthLimit = 128;

// Declared ahead because read_array and read_object call read_any, which calls them.
bool read_any(Scanner& scanner, Value& out, int depth);

bool enter(Scanner& scanner, int& depth) {
  // depth counts down from kDepthLimit: the nth nested container leaves 128 - n, so the 128th
  // reaches 0 and fails before its bracket is consumed. depth arrives by value, so the decrement
  // reaches only this container's children.
  if (--depth == 0) return scanner.fail_peek("recursion limit exceeded");
  scanner.bump();
  return true;
}

bool read_array(Scanner& scanner, Value& out, int depth) {
  if (!enter(scanner, depth)) return false;
  Array items;
  bool first = true;
  for (;;) {
    switch (scanner.next_element(first)) {
      case Scanner::Step::Fault:
        return false;
      case Scanner::Step::End:
        scanner.bump();
        out = Value(std::move(items));
        return true;
      case Scanner::Step::Item:
        // Each element is read straight into a new slot at the back of items; on failure the
        // half-built array is dropped.
        if (!read_any(scanner, items.emplace_back(), depth)) return false;
        break;
    }
  }
}

bool read_object(Scanner& scanner, Value& out, int depth) {
  if (!enter(scanner, depth)) return false;
  Object members;
  bool first = true;
  for (;;) {
    std::string_view key_view;
    switch (scanner.next_key(first, key_view)) {
      case Scanner::Step::Fault:
        return false;
      case Scanner::Step::End:
        scanner.bump();
        out = Value(std::move(members));
        return true;
      case Scanner::Step::Item:
        break;
    }
    std::string key(key_view);  // the view may point into the scanner's scratch
    Value member;
    if (!scanner.object_colon() || !read_any(scanner, member, depth)) return false;
    members.insert_or_assign(std::move(key), std::move(member));  // a repeated key: the last one wins
  }
}

bool read_any(Scanner& scanner, Value& out, int depth) {
  switch (scanner.peek_ws()) {
    case Scanner::kEof:
      return scanner.fail_peek("EOF while parsing a value");
    case 'n':
      scanner.bump();
      if (!scanner.parse_ident("ull")) return false;
      out = Value(nullptr);
      return true;
    case 't':
      scanner.bump();
      if (!scanner.parse_ident("rue")) return false;
      out = Value(true);
      return true;
    case 'f':
      scanner.bump();
      if (!scanner.parse_ident("alse")) return false;
      out = Value(false);
      return true;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      Number number;
      if (!scanner.read_number(number)) return false;
      switch (number.kind) {
        case Number::Kind::Unsigned:
          // Non-negative integers arrive as Unsigned. Those up to INT64_MAX become int64, so 5 and
          // -5 share a type; only 2^63 and above stay uint64.
          if (number.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            out = Value(static_cast<std::int64_t>(number.u));
          } else {
            out = Value(number.u);
          }
          return true;
        case Number::Kind::Signed:
          out = Value(number.i);
          return true;
        case Number::Kind::Float:
          out = Value(number.f);
          return true;
      }
      // Reached only if kind holds none of the three enumerators; out then keeps its earlier
      // value.
      return true;
    }
    case '"': {
      scanner.bump();
      std::string_view text;
      if (!scanner.read_string(text)) return false;
      // The view may point into the scanner's scratch, so it is copied into the Value at once.
      out = Value(std::string(text));
      return true;
    }
    case '[':
      return read_array(scanner, out, depth);
    case '{':
      return read_object(scanner, out, depth);
    default:
      return scanner.fail_peek("expected value");
  }
}

}  // namespace

std::expected<Value, core::JsonError> parse_value(std::string_view text) {
  Scanner scanner(text);
  Value value;
  // Either failure leaves the message and offset in the scanner, and take_error turns them into a
  // JsonError.
  if (!read_any(scanner, value, kDepthLimit) || !scanner.end_document()) {
    return std::unexpected(scanner.take_error());
  }
  return value;
}

std::optional<std::vector<std::string>> parse_string_array(std::string_view text) {
  Scanner scanner(text);
  // Leading blanks are skipped, but the array must be the top-level value. No depth limit is
  // needed because a nested bracket is refused at the string check below.
  if (scanner.peek_ws() != '[') return std::nullopt;
  scanner.bump();
  std::vector<std::string> items;
  bool first = true;
  for (;;) {
    switch (scanner.next_element(first)) {
      case Scanner::Step::Fault:
        return std::nullopt;
      case Scanner::Step::End:
        scanner.bump();
        if (!scanner.end_document()) return std::nullopt;
        return items;
      case Scanner::Step::Item:
        break;
    }
    std::string_view item;
    // peek, not peek_ws: next_element has already skipped the blanks before returning Item. Any
    // non-string element, a nested array included, gives nullopt.
    if (scanner.peek() != '"') return std::nullopt;
    scanner.bump();
    if (!scanner.read_string(item)) return std::nullopt;
    items.emplace_back(item);
  }
}

}  // namespace mervok_lib::json
