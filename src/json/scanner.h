#pragma once
// The single-pass JSON scanner under every read: the typed record readers of
// domain/ and the generic reads of json/reader.h. It walks the text once,
// front to back, and never builds a tree of its own.
//
// Contract of every fallible member: it returns false after recording the
// first fault (message and place); the caller stops and hands the fault up
// with take_error(). Only the byte offset of the fault is kept; line and
// column are derived from it when the error is taken, so the happy path
// never counts lines.
//
// The place of a fault follows one rule: the column counts the bytes of its
// line up to and including the last byte consumed, and a fault noticed while
// merely looking at a byte counts that byte too (fail_peek).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "json/scanner_plain.h"

namespace mervok_lib::json {

// A JSON number as read: a whole number that fits a 64-bit integer keeps its
// exact value, anything else (fraction, exponent, beyond the 64-bit ranges,
// and -0) becomes the nearest double.
struct Number {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;  // Kind::Unsigned
  std::int64_t i = 0;   // Kind::Signed (always negative)
  double f = 0.0;       // Kind::Float

  double as_f64() const noexcept;
  // "integer `5`", "integer `-5`" or "floating point `1.0`".
  void describe(std::string& out) const;
};

// Appends `text` in double quotes with quotes, backslashes and control
// characters escaped by a backslash: the form used to describe a string in
// "invalid type" and "invalid value" messages.
void append_debug_quoted(std::string& out, std::string_view text);

class Scanner {
 public:
  static constexpr int kEof = -1;

  // `text` must outlive the scanner and every view it hands out.
  explicit Scanner(std::string_view text) noexcept
      : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // --- Looking and consuming -------------------------------------------

  // Skips blanks (space, tab, line feed, carriage return) and returns the
  // next byte without consuming it, or kEof.
  int peek_ws() noexcept {
    while (cur_ != end_) {
      const auto c = static_cast<unsigned char>(*cur_);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) return c;
      ++cur_;
    }
    return kEof;
  }
  int peek() const noexcept { return cur_ != end_ ? static_cast<unsigned char>(*cur_) : kEof; }
  // REQUIRES: not at the end.
  void bump() noexcept { ++cur_; }
  std::size_t offset() const noexcept { return static_cast<std::size_t>(cur_ - begin_); }
  // Bytes not yet consumed.
  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - cur_); }

  // --- Faults -----------------------------------------------------------

  // Records `message` at the bytes consumed so far. Always returns false.
  bool fail(std::string message);
  // Records `message` counting the byte being looked at too (when there is
  // one). Always returns false.
  bool fail_peek(std::string message);
  // The recorded fault with its line and column; the message alone for an
  // unpositioned use is JsonError::message().
  core::JsonError take_error() const;

  // A fault that belongs to a whole object (a missing or repeated field):
  // it is placed after the blanks that follow and, when the object closes
  // right there, after its closing brace.
  bool fail_in_object(std::string message);
  // A fault that belongs to a whole array (too few elements): placed after
  // the blanks that follow and the closing bracket, when it is there.
  bool fail_in_array(std::string message);

  // --- Tokens -----------------------------------------------------------

  // The rest of true, false or null after its first byte was consumed:
  // "expected ident" on another byte, "EOF while parsing a value" at the end.
  [[nodiscard]] bool parse_ident(std::string_view rest);

  // A number starting at the current byte ('-' or a digit). Numbers too
  // large for a double fail with "number out of range"; tiny ones become 0.
  [[nodiscard]] bool read_number(Number& out);

  // A string whose opening quote was consumed, escapes decoded and UTF-8
  // checked. `out` views the input when the string holds no escape, else
  // the scanner's own buffer; either view lives until the next string is read.
  [[nodiscard]] bool read_string(std::string_view& out) {
    const char* start = cur_;
    const char* stop = plain::skip(cur_, end_);
    if (stop != end_ && *stop == '"') {
      out = std::string_view(start, static_cast<std::size_t>(stop - start));
      cur_ = stop + 1;
      return true;
    }
    cur_ = stop;
    return read_string_slow(start, out);
  }

  // Steps over one whole value, whatever its depth, without building it and
  // without recursion. Only syntax is checked: numbers are not converted and
  // \u escapes of surrogates are not paired (the JSON grammar allows any
  // four hex digits), but strings must be well-formed UTF-8.
  [[nodiscard]] bool skip_value();

  // --- Arrays and objects ------------------------------------------------

  enum class Step : std::uint8_t { Item, End, Fault };

  // Before an array element: Item when one follows (blanks skipped, the
  // element's first byte next), End at the closing bracket (not consumed).
  // `first` is true before the first element and is cleared.
  [[nodiscard]] Step next_element(bool& first);
  // Before an object member: Item with the member name read into `key`
  // (see read_string), End at the closing brace (not consumed).
  [[nodiscard]] Step next_key(bool& first, std::string_view& key);
  // The colon after a member name.
  [[nodiscard]] bool object_colon();
  // After the last element a fixed-length array may hold: the closing
  // bracket, or "trailing comma" / "trailing characters" for more.
  [[nodiscard]] bool end_fixed_array();
  // After the document's value: only blanks may follow.
  [[nodiscard]] bool end_document();

  // --- Wrong values ------------------------------------------------------

  // The value at the current byte (blanks already skipped) is of the wrong
  // JSON type for `expected`: consumes a scalar so that it can be described
  // ("invalid type: string \"3\", expected i32"), leaves an array or object
  // unconsumed. Fails with the value's own syntax fault when it has one,
  // and with "expected value" for a byte that starts no value. Always
  // returns false.
  bool invalid_type(std::string_view expected);
  // "invalid value: {description}, expected {expected}" at the bytes
  // consumed; `description` as Number::describe or "string \"...\"".
  bool invalid_value(std::string_view description, std::string_view expected);

 private:
  bool read_string_slow(const char* start, std::string_view& out);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool read_hex4(unsigned& out);
  bool check_utf8();
  bool skip_string();
  bool skip_escape();
  bool scan_number(Number* out);
  bool number_from_text(const char* start, bool negative, Number& out);

  const char* begin_;
  const char* cur_;
  const char* end_;
  std::string scratch_;  // decoded strings, kept for its capacity
  std::string frames_;  // skip_value's open brackets, kept for its capacity
  std::string error_message_;
  std::size_t error_offset_ = 0;
};

}  // namespace mervok_lib::json
