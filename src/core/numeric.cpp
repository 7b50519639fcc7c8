#include "core/numeric.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <system_error>

namespace mervok_lib::core {

namespace {

// The shortest digits that read back as a finite, non-zero magnitude, and the
// power of ten of the first one: value = d1.d2d3... * 10^exponent.
struct Digits {
  char text[24];
  int count = 0;
  int exponent = 0;
};

// std::to_chars without a precision gives the shortest round-trip digits; the
// scientific form fixes where they stand, so the layout below can be ours.
Digits shortest_digits(double magnitude) {
  char buffer[40];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  (void)ec;  // 40 bytes hold every double in this form
  Digits d;
  const char* p = buffer;
  d.text[d.count++] = *p++;
  if (*p == '.') {
    for (++p; *p != 'e'; ++p) d.text[d.count++] = *p;
  }
  ++p;  // 'e'
  const bool negative_exponent = *p == '-';
  ++p;  // to_chars always writes the exponent's sign
  int exponent = 0;
  std::from_chars(p, end, exponent);
  d.exponent = negative_exponent ? -exponent : exponent;
  return d;
}

void append_zeros(std::string& out, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), '0');
}

// Digits without exponent; `fraction_for_whole` adds ".0" to a whole number.
void append_positional(std::string& out, const Digits& d, bool fraction_for_whole) {
  if (d.exponent < 0) {
    out += "0.";
    append_zeros(out, -d.exponent - 1);
    out.append(d.text, static_cast<std::size_t>(d.count));
    return;
  }
  const int whole = d.exponent + 1;
  if (d.count <= whole) {
    out.append(d.text, static_cast<std::size_t>(d.count));
    append_zeros(out, whole - d.count);
    if (fraction_for_whole) out += ".0";
    return;
  }
  out.append(d.text, static_cast<std::size_t>(whole));
  out += '.';
  out.append(d.text + whole, static_cast<std::size_t>(d.count - whole));
}

void append_exponential(std::string& out, const Digits& d) {
  out += d.text[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.text + 1, static_cast<std::size_t>(d.count - 1));
  }
  out += 'e';
  out += d.exponent < 0 ? '-' : '+';
  char buffer[8];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d.exponent < 0 ? -d.exponent : d.exponent);
  (void)ec;
  out.append(buffer, end);
}

}  // namespace

double round2(double value) noexcept { return std::round(value * 100.0) / 100.0; }

void append_f64(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  if (value == 0.0) {
    out += "0.0";
    return;
  }
  const Digits d = shortest_digits(std::fabs(value));
  // Shortest digits decide the range: 9.999999999999999e15 stays plain and
  // the double nearest 1e-5 has exponent -5, exactly as |x| compares.
  if (d.exponent >= -5 && d.exponent < 16) {
    append_positional(out, d, /*fraction_for_whole=*/true);
  } else {
    append_exponential(out, d);
  }
}

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

void append_plain_f64(std::string& out, double value) {
  if (std::signbit(value)) out += '-';
  if (!std::isfinite(value)) {
    // Outside the contract; written as to_chars would, so no parser takes it for a number.
    out += std::isnan(value) ? "nan" : "inf";
    return;
  }
  if (value == 0.0) {
    out += '0';
    return;
  }
  append_positional(out, shortest_digits(std::fabs(value)), /*fraction_for_whole=*/false);
}

}  // namespace mervok_lib::core
