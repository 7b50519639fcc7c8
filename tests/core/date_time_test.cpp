/*
 * Tests Date and UtcDateTime from core: parsing text, writing it back, the reason string returned
 * when parsing fails, day arithmetic, and reading the clock. Tables of cases pair each input with
 * its expected text or reason. UtcDateTime converts any offset to UTC, always writes "+00:00", and
 * writes the fraction with the fewest of 0, 3, 6 or 9 digits that hold it.
 */
#include "core/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace mervok_lib::core {
namespace {

using namespace std::chrono;

// Month and day may have one digit on input but are written with two. The leap days of 2024 and
// 2000 read, and so do the years 0001 and 9999.
TEST(DateTest, ParsesAndWritesZeroPadded) {
  struct Case {
    std::string in;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"2026-03-01", "2026-03-01"}, {"2024-02-29", "2024-02-29"}, {"2000-02-29", "2000-02-29"},
      {"2026-3-1", "2026-03-01"},   {"0001-01-01", "0001-01-01"}, {"9999-12-31", "9999-12-31"},
  };
  for (const Case& c : cases) {
    const auto date = Date::parse(c.in);
    ASSERT_TRUE(date.has_value()) << c.in << ": " << date.error();
    EXPECT_EQ(date->to_string(), c.written) << c.in;
  }
  // ymd() gives a std::chrono year_month_day, compared here with a chrono literal date.
  EXPECT_EQ(Date::parse("2026-03-01")->ymd(), 2026y / March / 1d);
}

// 1900 and 2023 are not leap years, so their February 29 is out of range. Fields stop after four,
// two and two digits. A further digit in the year or month sits where a "-" belongs and counts as
// an invalid character, while a further digit after the day is trailing input.
TEST(DateTest, FaultyTextsGiveTheirReason) {
  struct Case {
    std::string in;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"2026-02-30", "input is out of range"},
      {"2026-13-01", "input is out of range"},
      {"2023-02-29", "input is out of range"},
      {"1900-02-29", "input is out of range"},
      {"2026-00-10", "input is out of range"},
      {"2026-01-00", "input is out of range"},
      {"2026-03", "premature end of input"},
      {"2026-03-", "premature end of input"},
      {"", "premature end of input"},
      {"202", "premature end of input"},
      {"2026-03-01T00:00:00", "trailing input"},
      {"2026-03-011", "trailing input"},
      {"2026/03/01", "input contains invalid characters"},
      {" 2026-03-01", "input contains invalid characters"},
      {"+2026-03-01", "input contains invalid characters"},
      {"20260-03-01", "input contains invalid characters"},
      {"2026-003-01", "input contains invalid characters"},
      {"2026-ab-01", "input contains invalid characters"},
  };
  for (const Case& c : cases) {
    const auto date = Date::parse(c.in);
    ASSERT_FALSE(date.has_value()) << c.in;
    EXPECT_EQ(date.error(), c.reason) << c.in;
  }
}

// 2026-03-01 is a Sunday, so the Monday on or before it is six days earlier, 2026-02-23. A Monday
// maps to itself, and a Tuesday goes one day back. plus_days crosses month ends, leap days and
// year ends.
TEST(DateTest, DayArithmeticAndWeekStart) {
  const Date sunday = Date::parse("2026-03-01").value();
  EXPECT_EQ(sunday.weekday(), Sunday);
  EXPECT_EQ(sunday.plus_days(-1).to_string(), "2026-02-28");
  EXPECT_EQ(Date::parse("2024-02-28")->plus_days(1).to_string(), "2024-02-29");
  EXPECT_EQ(Date::parse("2025-12-31")->plus_days(1).to_string(), "2026-01-01");
  EXPECT_EQ(sunday.monday_on_or_before().to_string(), "2026-02-23");
  EXPECT_EQ(Date::parse("2026-02-23")->monday_on_or_before().to_string(), "2026-02-23");
  EXPECT_EQ(Date::parse("2026-02-24")->monday_on_or_before().to_string(), "2026-02-23");
  EXPECT_LT(Date::parse("2026-02-28").value(), sunday);
}

// Local and UTC calendar days differ by at most one for any offset under 24 hours, so the test
// holds in any time zone.
TEST(DateTest, TodayLocalIsWithinADayOfUtc) {
  const auto utc_today = floor<days>(system_clock::now());
  const auto local_today = Date::today_local().days();
  EXPECT_LE(abs((local_today - utc_today).count()), 1);
}

// +08:00 subtracts eight hours. -05:30 adds five and a half, carrying 20:00 into 01:30 of the next
// day, and +02:00 can carry back into the previous year. Lower-case t and z are accepted.
TEST(UtcDateTimeTest, ParsesToUtcAndWritesTheFewestFractionDigits) {
  struct Case {
    std::string in;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"2024-05-01T08:30:00+08:00", "2024-05-01T00:30:00+00:00"},
      {"2024-05-01T00:30:00Z", "2024-05-01T00:30:00+00:00"},
      {"2024-05-01t00:30:00z", "2024-05-01T00:30:00+00:00"},
      {"2024-04-30T20:00:00-05:30", "2024-05-01T01:30:00+00:00"},
      {"2024-01-01T01:00:00+02:00", "2023-12-31T23:00:00+00:00"},
      {"2024-02-29T23:59:59.5Z", "2024-02-29T23:59:59.500+00:00"},
      {"2026-12-10T16:20:01.250+00:00", "2026-12-10T16:20:01.250+00:00"},
      {"2026-12-10T16:20:01.000Z", "2026-12-10T16:20:01+00:00"},
      {"2026-12-10T16:20:01.000250Z", "2026-12-10T16:20:01.000250+00:00"},
      {"2026-12-10T16:20:01.123456789Z", "2026-12-10T16:20:01.123456789+00:00"},
      // Seven or eight significant digits still need all nine.
      {"2026-12-10T16:20:01.1234567Z", "2026-12-10T16:20:01.123456700+00:00"},
      {"2026-12-10T16:20:59.00000010Z", "2026-12-10T16:20:59.000000100+00:00"},
      {"2026-12-10T16:20:01.0000000019Z", "2026-12-10T16:20:01.000000001+00:00"},
  };
  // The last case has ten fraction digits and keeps nine, dropping the tenth rather than rounding:
  // .0000000019 is written .000000001.
  for (const Case& c : cases) {
    const auto at = UtcDateTime::parse(c.in);
    ASSERT_TRUE(at.has_value()) << c.in << ": " << at.error();
    EXPECT_EQ(at->to_string(), c.written) << c.in;
  }
}

// A value needs seconds, a "T", two-digit fields and an offset of Z or ±hh:mm. Text that stops
// short is premature end, and a wrong shape is invalid characters; a point needs at least one
// digit after it. Hour 24, minute or second 60, and offset 24:00 are out of range.
TEST(UtcDateTimeTest, FaultyTextsGiveTheirReason) {
  struct Case {
    std::string in;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"", "premature end of input"},
      {"2024-05-01", "premature end of input"},
      {"2024-05-01T08:30", "premature end of input"},
      {"2024-05-01T08:30:00", "premature end of input"},
      {"2024-05-01T08:30:00.", "premature end of input"},
      {"2024-05-01T08:30:00+08", "premature end of input"},
      {"2024-05-01 08:30:00Z", "input contains invalid characters"},
      {"2024-5-01T08:30:00Z", "input contains invalid characters"},
      {"2024-05-01T08:30:00.Z", "input contains invalid characters"},
      {"2024-05-01T08:30:00+0800", "input contains invalid characters"},
      {"2024-05-01T08:30:00 UTC", "input contains invalid characters"},
      {"2024-05-01T08:30:00Zx", "trailing input"},
      {"2024-05-01T08:30:00+08:00 ", "trailing input"},
      {"2024-02-30T08:30:00Z", "input is out of range"},
      {"2024-05-01T24:00:00Z", "input is out of range"},
      {"2024-05-01T08:60:00Z", "input is out of range"},
      {"2024-05-01T08:30:60Z", "input is out of range"},
      {"2024-05-01T08:30:00+24:00", "input is out of range"},
  };
  for (const Case& c : cases) {
    const auto at = UtcDateTime::parse(c.in);
    ASSERT_FALSE(at.has_value()) << c.in;
    EXPECT_EQ(at.error(), c.reason) << c.in;
  }
}

// Every instant whose UTC date has a four-digit year reads and writes back,
// far past what a 64-bit count of nanoseconds spans (1677 to 2262); only an
// offset that carries the instant out of those years is refused.
TEST(UtcDateTimeTest, EveryFourDigitYearReadsAndOffsetsBeyondThemAreRefused) {
  struct Case {
    std::string in;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00+00:00"},
      {"0000-01-01T01:00:00+01:00", "0000-01-01T00:00:00+00:00"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00+00:00"},
      {"1600-02-29T12:00:00.5+01:00", "1600-02-29T11:00:00.500+00:00"},
      {"1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43.145224191+00:00"},
      {"1969-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59.999999999+00:00"},
      {"2262-04-11T23:47:16.854775808Z", "2262-04-11T23:47:16.854775808+00:00"},
      {"3000-01-01T00:00:00Z", "3000-01-01T00:00:00+00:00"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999+00:00"},
      {"9999-12-31T22:59:59.999999999-01:00", "9999-12-31T23:59:59.999999999+00:00"},
  };
  for (const Case& c : cases) {
    const auto at = UtcDateTime::parse(c.in);
    ASSERT_TRUE(at.has_value()) << c.in << ": " << at.error();
    EXPECT_EQ(at->to_string(), c.written) << c.in;
    // nanosecond() stays below one second even at the extremes, so the fraction is held apart from
    // the whole seconds.
    EXPECT_LT(at->nanosecond(), 1'000'000'000u) << c.in;
  }
  // Halves of one instant stay apart, across the epoch too.
  const auto before_epoch = UtcDateTime::parse("1969-12-31T23:59:59.25Z").value();
  // Before the epoch the whole second rounds down to −1, and the fraction counts up from it: 0.25
  // s becomes 250,000,000 ns, and neither part is negative.
  EXPECT_EQ(before_epoch.second().time_since_epoch().count(), -1);
  EXPECT_EQ(before_epoch.nanosecond(), 250'000'000u);
  // The first and last instants of the four-digit years compare unequal.
  EXPECT_NE(UtcDateTime::parse("0000-01-01T00:00:00Z"), UtcDateTime::parse("9999-12-31T23:59:59Z"));

  // 0000-01-01T01:00:00+01:00 above lands exactly on the first instant and reads. These cases
  // would move the instant one hour or one minute past either end of the four-digit years, so each
  // is refused.
  for (const char* beyond : {"9999-12-31T23:59:59-01:00", "0000-01-01T00:00:00+01:00",
                             "0000-01-01T00:00:00.999999999+00:01", "9999-12-31T23:59:00-00:01"}) {
    const auto at = UtcDateTime::parse(beyond);
    ASSERT_FALSE(at.has_value()) << beyond << " read as " << at->to_string();
    EXPECT_EQ(at.error(), "input is out of range") << beyond;
  }
}

// now() is at or after the clock reading taken before it, truncated to seconds. Its written text
// parses back to an equal value, so to_string loses no part of the instant.
TEST(UtcDateTimeTest, NowIsTheSystemClock) {
  const auto before = system_clock::now();
  const UtcDateTime now = UtcDateTime::now();
  EXPECT_GE(now.second(), floor<seconds>(before));
  EXPECT_TRUE(UtcDateTime::parse(now.to_string()).has_value()) << now.to_string();
  EXPECT_EQ(UtcDateTime::parse(now.to_string()).value(), now);
}

}  // namespace
}  // namespace mervok_lib::core
