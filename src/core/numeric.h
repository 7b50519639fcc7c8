#pragma once
// Numeric rules shared by the services and the query layer.

#include <charconv>
#include <concepts>
#include <string>

namespace mervok_lib::core {

// A change of quantity counts as a trade or a cash flow only above this size.
inline constexpr double kTradeThreshold = 0.0001;
// A position is flat when its last quantity is at most this.
inline constexpr double kFlatThreshold = 0.00001;

// Appends an integer in plain decimal, a leading "-" only when negative.
template <std::integral Int>
void append_integer(std::string& out, Int value) {
  char digits[24];  // every 64-bit integer fits
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Two decimals, half away from zero, on the float itself: round(x*100)/100,
// so 1.005 (just below 1.005 as a double) gives 1.0 and -0.125 gives -0.13.
double round2(double value) noexcept;

// Shortest round-trip text of a double in the results-document form: plain
// with at least one digit after the point when 1e-5 <= |x| < 1e16 (and for
// zero: "0.0", "-0.0"), otherwise digits with a point after the first one
// (left out for a single digit), "e", a sign and the exponent: 1e-6,
// 2.5e-7, 1e+16. Not finite: "null".
void append_f64(std::string& out, double value);
std::string format_f64(double value);

// Shortest round-trip text of a finite double without exponent, without a
// fraction when whole: 1.5 -> "1.5", 100.0 -> "100", 1e-7 -> "0.0000001".
// The sign of zero is kept: -0.0 -> "-0" (Decimal reads it as zero).
void append_plain_f64(std::string& out, double value);

}  // namespace mervok_lib::core
