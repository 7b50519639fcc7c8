#pragma once
// Exact decimal numbers: a 96-bit unsigned coefficient, a sign and a scale
// (digits after the point) from 0 to 28. The scale is kept as read, so the
// text form reproduces the digits read: "1.50" prints "1.50".
//
// Too many digits: a text whose value needs more than 28 digits after the
// point, or a coefficient beyond 96 bits, is refused rather than shortened, so
// a stored decimal is always exactly the one that was read. The one thing
// dropped is zeros past the 28th place, which change no value.
//
// Zero has no sign: "-0" and "-0.00" read as 0 and 0.00.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mervok_lib::core {

// __extension__ keeps -Wpedantic quiet about the compiler's 128-bit integer.
__extension__ using Uint128 = unsigned __int128;

class Decimal {
 public:
  static constexpr unsigned kMaxScale = 28;

  // Zero at scale 0.
  constexpr Decimal() = default;

  // Plain form: optional "+" or "-", decimal digits with at most one ".";
  // an "_" after the first digit is ignored, one before it fails; at least
  // one digit. Either side of the point may be empty: "1." is 1 and ".5" is
  // 0.5 (scale 1).
  [[nodiscard]] static std::optional<Decimal> parse_plain(std::string_view text);
  // Scientific form: a plain mantissa, "e" or "E", a signed integer exponent.
  // The result is exact, its scale the mantissa's less the exponent, at least
  // 0: "1e2" is 100, "1.5E-3" is 0.0015, "1.50e1" is 15.0.
  [[nodiscard]] static std::optional<Decimal> parse_scientific(std::string_view text);
  // The rule for a decimal written as text: plain form, else scientific.
  [[nodiscard]] static std::optional<Decimal> parse(std::string_view text);

  static Decimal from_i64(std::int64_t value) noexcept;
  static Decimal from_u64(std::uint64_t value) noexcept;
  // The shortest plain text that reads back as `value` (no exponent, no
  // fraction when whole: 100.0 is "100", 1e-7 is "0.0000001"), read by
  // parse_plain. Refused (nullopt) when that text has too many digits or the
  // value is not finite.
  [[nodiscard]] static std::optional<Decimal> from_f64(double value);

  std::string to_string() const;
  void append_to(std::string& out) const;
  // Through the text form, so "0.1" gives the double nearest to 0.1.
  double to_f64() const noexcept;

  bool is_negative() const noexcept { return negative_; }
  unsigned scale() const noexcept { return scale_; }
  // Low 96 bits hold the coefficient.
  Uint128 coefficient() const noexcept { return coefficient_; }

  // Same coefficient, sign and scale (so 1.5 and 1.50 differ).
  friend bool operator==(const Decimal&, const Decimal&) = default;

 private:
  Uint128 coefficient_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace mervok_lib::core
