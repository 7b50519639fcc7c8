// Numbers: the syntax is checked byte by byte while a whole number is
// accumulated; anything that is no 64-bit integer goes through from_chars,
// which rounds to the nearest double and ignores the locale.

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "json/scanner.h"

namespace mervok_lib::json {
namespace {

constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kEofInValue = "EOF while parsing a value";

inline bool is_digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

// from_chars reports overflow and underflow alike; tell them apart from the
// decimal exponent of the leading significant digit of a valid JSON number.
bool too_large(const char* p, const char* end) noexcept {
  if (*p == '-') ++p;
  long lead = 0;
  bool found = false;
  const char* digits = p;
  while (p != end && is_digit(*p)) ++p;
  if (!(p - digits == 1 && *digits == '0')) {
    lead = static_cast<long>(p - digits) - 1;
    found = true;
  }
  if (p != end && *p == '.') {
    ++p;
    long zeros = 0;
    for (; p != end && is_digit(*p); ++p) {
      if (!found) {
        if (*p == '0') {
          ++zeros;
        } else {
          lead = -(zeros + 1);
          found = true;
        }
      }
    }
  }
  long exponent = 0;
  if (p != end && (*p | 0x20) == 'e') {
    ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    for (; p != end && is_digit(*p); ++p) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return found && lead + exponent >= 0;
}

}  // namespace

double Number::as_f64() const noexcept {
  switch (kind) {
    case Kind::Unsigned:
      return static_cast<double>(u);
    case Kind::Signed:
      return static_cast<double>(i);
    case Kind::Float:
      return f;
  }
  return f;
}

bool Scanner::read_number(Number& out) { return scan_number(&out); }

// `out` null: only the syntax is checked (skipping), and a number cut off by
// the end of the text is "invalid number" rather than an unfinished value.
bool Scanner::scan_number(Number* out) {
  const char* start = cur_;
  const bool negative = *cur_ == '-';
  if (negative) ++cur_;
  if (cur_ == end_) return fail(out ? kEofInValue : kInvalidNumber);

  std::uint64_t significand = 0;
  bool wide = false;  // beyond 64 bits: read as a double
  if (*cur_ == '0') {
    ++cur_;
    if (cur_ != end_ && is_digit(*cur_)) return fail_peek(kInvalidNumber);
  } else if (is_digit(*cur_)) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; cur_ != end_ && is_digit(*cur_); ++cur_) {
      const auto digit = static_cast<unsigned>(*cur_ - '0');
      if (wide) continue;
      if (significand > (kMax - digit) / 10) {
        wide = true;
      } else {
        significand = significand * 10 + digit;
      }
    }
  } else {
    ++cur_;
    return fail(kInvalidNumber);
  }

  bool integral = true;
  if (cur_ != end_ && *cur_ == '.') {
    integral = false;
    ++cur_;
    if (cur_ == end_) return fail_peek(out ? kEofInValue : kInvalidNumber);
    if (!is_digit(*cur_)) return fail_peek(kInvalidNumber);
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  }
  if (cur_ != end_ && (*cur_ | 0x20) == 'e') {
    integral = false;
    ++cur_;
    if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    if (cur_ == end_) return fail(out ? kEofInValue : kInvalidNumber);
    if (!is_digit(*cur_)) {
      ++cur_;
      return fail(kInvalidNumber);
    }
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  }
  if (out == nullptr) return true;

  if (integral && !wide) {
    if (!negative) {
      out->kind = Number::Kind::Unsigned;
      out->u = significand;
      return true;
    }
    // -0 has no integer form of its own and stays a float.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      out->kind = Number::Kind::Signed;
      out->i = static_cast<std::int64_t>(~significand + 1);
      return true;
    }
  }
  return number_from_text(start, negative, *out);
}

bool Scanner::number_from_text(const char* start, bool negative, Number& out) {
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(start, cur_, value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    if (too_large(start, cur_)) return fail("number out of range");
    value = negative ? -0.0 : 0.0;
  }
  out.kind = Number::Kind::Float;
  out.f = value;
  return true;
}

}  // namespace mervok_lib::json
