#pragma once
// Calendar dates ("%Y-%m-%d") and UTC instants (RFC 3339), over <chrono>.

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mervok_lib::core {

// A day of the proleptic Gregorian calendar.
class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(std::chrono::year_month_day ymd) : ymd_(ymd) {}

  // Parses year "-" month "-" day ("%Y-%m-%d"). A faulty text gives one of:
  //   "input contains invalid characters" (a character the form does not allow there)
  //   "premature end of input"            (the text ends before the day)
  //   "trailing input"                    (text after the day)
  //   "input is out of range"             (month outside 1..12, day outside 1..31, or a day the month lacks)
  // The year is exactly four digits; month and day take one or two digits
  // ("2026-3-1" reads as 2026-03-01); no sign or blanks. The form is checked
  // first and the range last, so "2026-13-01x" is "trailing input".
  [[nodiscard]] static std::expected<Date, std::string> parse(std::string_view text);
  // Today's date in the local time zone.
  static Date today_local();

  // Zero-padded "%Y-%m-%d".
  std::string to_string() const;
  void append_to(std::string& out) const;

  std::chrono::year_month_day ymd() const noexcept { return ymd_; }
  std::chrono::sys_days days() const noexcept { return std::chrono::sys_days(ymd_); }
  std::chrono::weekday weekday() const noexcept { return std::chrono::weekday(days()); }
  Date plus_days(std::int64_t days) const noexcept;
  // The Monday on or before this date.
  Date monday_on_or_before() const noexcept;

  friend constexpr bool operator==(const Date&, const Date&) = default;
  friend constexpr auto operator<=>(const Date& a, const Date& b) { return a.ymd_ <=> b.ymd_; }

 private:
  std::chrono::year_month_day ymd_{std::chrono::year(1970), std::chrono::January, std::chrono::day(1)};
};

// An instant in UTC with nanosecond precision, from 0000-01-01T00:00:00Z to
// 9999-12-31T23:59:59.999999999Z: whole seconds and the nanoseconds past
// them are kept apart, since one 64-bit count of nanoseconds spans only
// 1677 to 2262.
class UtcDateTime {
 public:
  constexpr UtcDateTime() = default;

  // Parses an RFC 3339 date-time with an offset ("2024-05-01T08:30:00+08:00",
  // "...Z", an optional fraction of the second) into the same instant in
  // UTC. A faulty text gives one of the reasons of Date::parse.
  // Strict RFC 3339: two-digit fields, "T" or "t", seconds required; "Z",
  // "z" or "+HH:MM"/"-HH:MM" required; a fraction of any length of which the
  // first nine digits are kept. Hours above 23, minutes above 59 and a leap
  // second (:60) are "input is out of range", and so is a text whose offset
  // moves the instant out of years 0000 to 9999 in UTC (it would have no
  // four-digit year to be written with).
  [[nodiscard]] static std::expected<UtcDateTime, std::string> parse(std::string_view text);
  static UtcDateTime now();

  // "YYYY-MM-DDTHH:MM:SS", a fraction only when not zero with 3, 6 or 9
  // digits (the fewest that keep every non-zero digit), then "+00:00".
  std::string to_string() const;

  // The whole second the instant falls in, and the nanoseconds past it
  // (0 to 999,999,999).
  std::chrono::sys_seconds second() const noexcept { return second_; }
  std::uint32_t nanosecond() const noexcept { return nanosecond_; }

  friend constexpr bool operator==(const UtcDateTime&, const UtcDateTime&) = default;

 private:
  constexpr UtcDateTime(std::chrono::sys_seconds second, std::uint32_t nanosecond)
      : second_(second), nanosecond_(nanosecond) {}

  std::chrono::sys_seconds second_{};
  std::uint32_t nanosecond_ = 0;
};

}  // namespace mervok_lib::core
