#include "core/decimal.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/numeric.h"

namespace mervok_lib::core {

namespace {

constexpr Uint128 kMaxCoefficient = (Uint128{1} << 96) - 1;
constexpr std::uint64_t kTen19 = 10'000'000'000'000'000'000ULL;
// Longest text: a sign, "0.", 28 places; or a sign, 29 digits and a point.
constexpr std::size_t kMaxTextLength = 32;
// More places than any 96-bit coefficient has digits: the coefficient's
// limit refuses a longer mantissa before this one does.
constexpr unsigned kMantissaMaxScale = 64;
// Digits that always fit 64 bits, and far below the 96-bit limit.
constexpr std::size_t kShortDigits = 18;
static_assert(kShortDigits <= Decimal::kMaxScale);
// Integers below 2^53 and the powers of ten up to 10^22 are exact doubles.
constexpr std::uint64_t kExactF64Limit = std::uint64_t{1} << 53;
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// coefficient * 10 + digit, or false when that leaves 96 bits. Every stored
// digit passes through here, so the limit is checked against constants
// instead of dividing per digit. The coefficient is below 2^96, so the
// 128-bit product cannot wrap.
bool push_digit(Uint128& coefficient, unsigned digit) noexcept {
  const Uint128 next = coefficient * 10 + digit;
  if (next > kMaxCoefficient) return false;
  coefficient = next;
  return true;
}

// Writes the decimal digits of `value` (below 2^96, so below 10^29) and
// returns their count. Two 64-bit halves keep the 128-bit division to one.
std::size_t write_digits(char* out, Uint128 value) noexcept {
  // Most coefficients fit one 64-bit word and need no 128-bit division.
  if (value < kTen19) {
    const auto word = static_cast<std::uint64_t>(value);
    return static_cast<std::size_t>(std::to_chars(out, out + 20, word).ptr - out);
  }
  const auto high = static_cast<std::uint64_t>(value / kTen19);
  const auto low = static_cast<std::uint64_t>(value % kTen19);
  char* p = std::to_chars(out, out + 20, high).ptr;
  char low_digits[20];
  const auto low_count = static_cast<std::size_t>(std::to_chars(low_digits, low_digits + 20, low).ptr - low_digits);
  for (std::size_t pad = low_count; pad < 19; ++pad) *p++ = '0';
  for (std::size_t i = 0; i < low_count; ++i) *p++ = low_digits[i];
  return static_cast<std::size_t>(p - out);
}

// A "-" when negative, then the digits with a point `scale` digits from the end
// ("0.0015" when there are fewer digits than places).
std::size_t write_text(char* out, Uint128 coefficient, unsigned scale, bool negative) noexcept {
  char digits[32];
  const std::size_t count = write_digits(digits, coefficient);
  char* p = out;
  if (negative) *p++ = '-';
  if (scale >= count) {
    *p++ = '0';
    if (scale > 0) *p++ = '.';
    for (std::size_t pad = count; pad < scale; ++pad) *p++ = '0';
    for (std::size_t i = 0; i < count; ++i) *p++ = digits[i];
  } else {
    const std::size_t whole = count - scale;
    for (std::size_t i = 0; i < whole; ++i) *p++ = digits[i];
    if (scale > 0) *p++ = '.';
    for (std::size_t i = whole; i < count; ++i) *p++ = digits[i];
  }
  return static_cast<std::size_t>(p - out);
}

struct Plain {
  Uint128 coefficient = 0;
  unsigned scale = 0;
  bool negative = false;
};

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The shape nearly every stored or written decimal has: an optional sign,
// digits, and optionally a point and more digits, at most 18 digits in all
// and no "_". Such a coefficient is below 10^18, so it is gathered in 64 bits
// without a limit check. Any other text gives nullopt and goes to the full
// reader, which reads this shape to the same value.
std::optional<Plain> read_short_plain(std::string_view text) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
  Plain out;
  if (p != end && (*p == '+' || *p == '-')) {
    out.negative = *p == '-';
    ++p;
  }
  // A longer text may wrap `value`; it is refused below before use.
  std::uint64_t value = 0;
  const char* const whole = p;
  for (; p != end && is_digit(*p); ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
  auto digits = static_cast<std::size_t>(p - whole);
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    for (; p != end && is_digit(*p); ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
    out.scale = static_cast<unsigned>(p - fraction);
    digits += out.scale;
  }
  if (p != end || digits == 0 || digits > kShortDigits) return std::nullopt;
  out.coefficient = value;
  return out;
}

// The plain form with up to `max_scale` places; zeros past the last place
// are dropped, any other digit there refuses the text.
std::optional<Plain> read_plain(std::string_view text, unsigned max_scale) noexcept {
  // 18 places are within every max_scale, so the short form needs no check.
  if (std::optional<Plain> short_form = read_short_plain(text)) return short_form;
  std::size_t at = 0;
  Plain out;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    out.negative = text[0] == '-';
    at = 1;
  }
  bool seen_digit = false;
  bool seen_point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      seen_digit = true;
      if (seen_point) {
        if (out.scale == max_scale) {
          if (c == '0') continue;
          return std::nullopt;
        }
        ++out.scale;
      }
      if (!push_digit(out.coefficient, static_cast<unsigned>(c - '0'))) return std::nullopt;
    } else if (c == '_') {
      if (!seen_digit) return std::nullopt;
    } else if (c == '.') {
      if (seen_point) return std::nullopt;
      seen_point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!seen_digit) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Decimal> Decimal::parse_plain(std::string_view text) {
  const std::optional<Plain> plain = read_plain(text, kMaxScale);
  if (!plain) return std::nullopt;
  Decimal out;
  out.coefficient_ = plain->coefficient;
  out.scale_ = static_cast<std::uint8_t>(plain->scale);
  out.negative_ = plain->negative && plain->coefficient != 0;
  return out;
}

std::optional<Decimal> Decimal::parse_scientific(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) return std::nullopt;
  // The mantissa may hold more places than a Decimal when the exponent
  // brings them back ("1e-28" written as "0.00001e-23").
  const std::optional<Plain> mantissa = read_plain(text.substr(0, e), kMantissaMaxScale);
  if (!mantissa) return std::nullopt;

  std::string_view exponent_text = text.substr(e + 1);
  bool negative_exponent = false;
  if (!exponent_text.empty() && (exponent_text[0] == '+' || exponent_text[0] == '-')) {
    negative_exponent = exponent_text[0] == '-';
    exponent_text.remove_prefix(1);
  }
  if (exponent_text.empty()) return std::nullopt;
  // Saturates: any exponent beyond a few dozen is refused or gives zero alike.
  std::int64_t exponent = 0;
  for (char c : exponent_text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (exponent < 1'000'000) exponent = exponent * 10 + (c - '0');
  }
  if (negative_exponent) exponent = -exponent;

  Decimal out;
  out.coefficient_ = mantissa->coefficient;
  out.negative_ = mantissa->negative && mantissa->coefficient != 0;
  std::int64_t scale = static_cast<std::int64_t>(mantissa->scale) - exponent;
  if (out.coefficient_ == 0) {
    scale = scale < 0 ? 0 : (scale > kMaxScale ? kMaxScale : scale);
  }
  for (; scale < 0; ++scale) {
    if (!push_digit(out.coefficient_, 0)) return std::nullopt;
  }
  // The value is kept exact: only zeros at the end of the coefficient may go.
  for (; scale > kMaxScale; --scale) {
    if (out.coefficient_ % 10 != 0) return std::nullopt;
    out.coefficient_ /= 10;
  }
  out.scale_ = static_cast<std::uint8_t>(scale);
  return out;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  if (std::optional<Decimal> plain = parse_plain(text)) return plain;
  return parse_scientific(text);
}

Decimal Decimal::from_i64(std::int64_t value) noexcept {
  Decimal out;
  out.negative_ = value < 0;
  // Negated in unsigned arithmetic, so the minimum has a magnitude too.
  const auto bits = static_cast<std::uint64_t>(value);
  out.coefficient_ = value < 0 ? 0 - bits : bits;
  return out;
}

Decimal Decimal::from_u64(std::uint64_t value) noexcept {
  Decimal out;
  out.coefficient_ = value;
  return out;
}

std::optional<Decimal> Decimal::from_f64(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Reused so that reading a document's numbers allocates once, not per value.
  thread_local std::string text;
  text.clear();
  append_plain_f64(text, value);
  return parse_plain(text);
}

std::string Decimal::to_string() const {
  std::string out;
  append_to(out);
  return out;
}

void Decimal::append_to(std::string& out) const {
  char buffer[kMaxTextLength + 8];
  out.append(buffer, write_text(buffer, coefficient_, scale_, negative_));
}

double Decimal::to_f64() const noexcept {
  // Both operands are exact doubles, so the one correctly rounded division
  // gives the double nearest the decimal's value: the very double that
  // reading its text gives. Larger coefficients or scales would round an
  // operand first, so they keep to the text.
  if (coefficient_ < kExactF64Limit && scale_ < std::size(kExactPowersOfTen)) {
    const double magnitude = static_cast<double>(static_cast<std::uint64_t>(coefficient_)) / kExactPowersOfTen[scale_];
    return negative_ ? -magnitude : magnitude;
  }
  char buffer[kMaxTextLength + 8];
  const std::size_t length = write_text(buffer, coefficient_, scale_, negative_);
  double value = 0.0;
  std::from_chars(buffer, buffer + length, value);
  return value;
}

}  // namespace mervok_lib::core
